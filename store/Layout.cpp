#include "store/Layout.h"

#include <algorithm>

namespace layout {

int boundFontSize(int points) { return std::clamp(points, kMinFontSize, kMaxFontSize); }

QSize boundWindowSize(QSize wanted, QSize minimum, QSize screen)
{
    int w = wanted.width();
    int h = wanted.height();
    if (screen.width() > 0)
        w = std::min(w, screen.width());
    if (screen.height() > 0)
        h = std::min(h, screen.height());
    return {std::max(w, minimum.width()), std::max(h, minimum.height())};
}

int boundColumnWidth(int width) { return std::clamp(width, kMinColumnWidth, kMaxColumnWidth); }

int boundNavWidth(int width, int windowWidth)
{
    return std::clamp(width, kMinNavWidth, std::max(kMinNavWidth, windowWidth * 2 / 3));
}

} // namespace layout
