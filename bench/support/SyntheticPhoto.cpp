#include "SyntheticPhoto.h"

#include "images/ImageCodec.h"

#include <algorithm>
#include <cmath>

namespace benchenv {

QImage syntheticPhoto(int width, int height, quint32 seed)
{
    QImage image = images::allocateImage(width, height, QImage::Format_RGB888);
    quint32 state = seed * 2654435761u + 1;
    const double fx = 0.002 + (seed % 7) * 0.0007, fy = 0.003 + (seed % 5) * 0.0006;
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        const double sy = std::sin(y * fy);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28) - 8;
            const double sx = std::cos(x * fx);
            const bool block = ((x + int(seed) * 37) / 97 + y / 131) % 5 == 0;
            const int base = int(128 + 90 * sx * sy);
            line[3 * x] = uchar(std::clamp(base + grain + (block ? 60 : 0), 0, 255));
            line[3 * x + 1] = uchar(std::clamp(int(x * 200.0 / width) + grain, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(255 - base + grain - (block ? 50 : 0), 0, 255));
        }
    }
    return image;
}

} // namespace benchenv
