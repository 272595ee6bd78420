/*
 * Clamps layout values read from the settings into ranges the window can use; fitToScreen first
 * bounds the size through boundWindowSize, then slides the rectangle inside the available area.
 */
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

QRect fitToScreen(QRect wanted, QSize minimum, QRect available)
{
    const QSize size = boundWindowSize(wanted.size(), minimum, available.isValid() ? available.size() : QSize());
    if (!available.isValid())
        return {wanted.topLeft(), size};
    // A window larger than the area (its minimum wins) keeps its top left corner on the screen.
    const auto place = [](int wanted, int start, int extent, int length) {
        // Example: x 1000 on a 1280-wide area starting at 0, for an 800-wide window, gives
        // min(1000, 480) = 480; a 1400-wide window gives -120, raised to 0.
        return std::max(start, std::min(wanted, start + extent - length));
    };
    return {place(wanted.x(), available.x(), available.width(), size.width()),
            place(wanted.y(), available.y(), available.height(), size.height()), size.width(), size.height()};
}

int boundColumnWidth(int width) { return std::clamp(width, kMinColumnWidth, kMaxColumnWidth); }

int boundNavWidth(int width, int windowWidth)
{
    // For a window 60 wide two thirds is 40, so the upper bound is lifted to 50 and the result is
    // always 50.
    return std::clamp(width, kMinNavWidth, std::max(kMinNavWidth, windowWidth * 2 / 3));
}

} // namespace layout
