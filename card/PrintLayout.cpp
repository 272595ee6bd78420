#include "card/PrintLayout.h"

#include "store/Error.h"

#include <cmath>

namespace card {

namespace {

// Truncation towards zero that does not lose a whole pixel to the last bit of a product that
// is mathematically whole (2480 / 3000 * 3000 may come out as 2479.9999999999995).
int wholePixels(double value)
{
    return int(std::trunc(value + (value >= 0 ? 1e-7 : -1e-7)));
}

} // namespace

QRect printTarget(QSize bitmap, const PrintableArea &page, const PrintOptions &options)
{
    if (bitmap.width() < 1 || bitmap.height() < 1)
        throw Error(QStringLiteral("BitmapPrint: bitmap is empty."));
    if (options.dpi < 1)
        throw Error(QStringLiteral("BitmapPrint: разрешение изображения должно быть положительным."));

    const double sx = page.dpiX / options.dpi;
    const double sy = page.dpiY / options.dpi;
    const double fx = double(page.width) / bitmap.width() / sx;
    const double fy = double(page.height) / bitmap.height() / sy;
    double zoom = fx < fy ? fx : fy;
    if (!options.fitToPage || (options.noEnlarge && zoom > 1))
        zoom = 1;

    const int w = wholePixels(bitmap.width() * zoom * sx);
    const int h = wholePixels(bitmap.height() * zoom * sy);
    int left = 0;
    int top = 0;
    if (options.center) {
        left = (page.width - w) / 2; // C++ division truncates towards zero, as the rule says
        top = (page.height - h) / 2;
    }
    return QRect(left, top, w, h);
}

} // namespace card
