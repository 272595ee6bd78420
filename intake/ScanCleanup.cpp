#include "intake/ScanCleanup.h"

#include <algorithm>
#include <utility>

namespace images {
namespace {

// Channels are handled as planes of bytes: one for a grey picture, three for RGB32 (the fourth
// byte of each pixel is left as it is).
struct Layout
{
    int step;     // bytes from one pixel to the next
    int channels; // leading bytes of a pixel that carry the picture
};

Layout layoutOf(const QImage &image)
{
    return image.format() == QImage::Format_Grayscale8 ? Layout{1, 1} : Layout{4, 3};
}

inline void order(uchar &a, uchar &b)
{
    if (a > b)
        std::swap(a, b);
}

// The median of nine values by the known network of nineteen exchanges.
inline uchar median9(uchar p[9])
{
    order(p[1], p[2]), order(p[4], p[5]), order(p[7], p[8]);
    order(p[0], p[1]), order(p[3], p[4]), order(p[6], p[7]);
    order(p[1], p[2]), order(p[4], p[5]), order(p[7], p[8]);
    order(p[0], p[3]), order(p[5], p[8]), order(p[4], p[7]);
    order(p[3], p[6]), order(p[1], p[4]), order(p[2], p[5]);
    order(p[4], p[7]), order(p[4], p[2]), order(p[6], p[4]);
    order(p[4], p[2]);
    return p[4];
}

// An index kept inside the picture: the edge pixels stand in for those beyond it.
inline int clampIndex(int i, int size) { return std::clamp(i, 0, size - 1); }

// A new picture whose every channel value is pick(rows, xs, channel) over the 3 x 3
// neighbourhood of the pixel: rows are the lines above, at and below it, xs the byte offsets of
// the columns left of, at and right of it. The bytes past the channels are copied.
template <typename Pick>
QImage mapNeighbourhoods(const QImage &in, Layout layout, Pick pick)
{
    QImage out(in.size(), in.format());
    const int w = in.width(), h = in.height();
    for (int y = 0; y < h; ++y) {
        const uchar *rows[3] = {in.constScanLine(clampIndex(y - 1, h)), in.constScanLine(y),
                                in.constScanLine(clampIndex(y + 1, h))};
        uchar *target = out.scanLine(y);
        std::copy_n(rows[1], size_t(w) * size_t(layout.step), target);
        for (int x = 0; x < w; ++x) {
            const int xs[3] = {clampIndex(x - 1, w) * layout.step, x * layout.step, clampIndex(x + 1, w) * layout.step};
            for (int c = 0; c < layout.channels; ++c)
                target[x * layout.step + c] = pick(rows, xs, c);
        }
    }
    return out;
}

QImage median3(const QImage &in, Layout layout)
{
    return mapNeighbourhoods(in, layout, [](const uchar *const rows[3], const int xs[3], int c) {
        uchar window[9];
        int n = 0;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                window[n++] = rows[r][xs[k] + c];
        return median9(window);
    });
}

// The picture plus 0.6 of its difference from the 1-2-1 blur around each pixel.
QImage unsharp3(const QImage &in, Layout layout)
{
    return mapNeighbourhoods(in, layout, [](const uchar *const rows[3], const int xs[3], int c) {
        static constexpr int weights[3] = {1, 2, 1};
        int blur = 0;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                blur += weights[r] * weights[k] * rows[r][xs[k] + c];
        const int centre = rows[1][xs[1] + c];
        // centre + 0.6 (centre - blur / 16) = (128 centre - 3 blur) / 80, rounded
        return uchar(std::clamp((128 * centre - 3 * blur + 40) / 80, 0, 255));
    });
}

} // namespace

QImage cleanScan(const QImage &scan)
{
    if (scan.isNull())
        return scan;
    const QImage source = scan.format() == QImage::Format_Grayscale8 || scan.format() == QImage::Format_RGB32
                              ? scan
                              : scan.convertToFormat(QImage::Format_RGB32);
    const Layout layout = layoutOf(source);
    QImage result = unsharp3(median3(source, layout), layout);
    result.setDotsPerMeterX(scan.dotsPerMeterX());
    result.setDotsPerMeterY(scan.dotsPerMeterY());
    return result;
}

} // namespace images
