#pragma once

#include <QRect>
#include <QSize>

// Where a bitmap lands on a printed page.
namespace card {

// The printer's printable area in device pixels and its resolution in dots per inch.
struct PrintableArea
{
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
};

struct PrintOptions
{
    bool fitToPage = true;
    bool noEnlarge = false;
    bool center = true;
    int dpi = 300; // the bitmap's nominal resolution
};

// The rectangle, in device pixels of the printable area, that the bitmap is stretched into.
// At zoom 1 a bitmap pixel covers dpi-nominal size; fitting scales it to the smaller of the two
// page ratios (never above 1 with noEnlarge), centring splits the spare room in whole pixels.
// Throws Error "BitmapPrint: bitmap is empty." for a bitmap without pixels.
QRect printTarget(QSize bitmap, const PrintableArea &page, const PrintOptions &options);

// The number of copies printed: 0 counts as 1.
inline int effectiveCopies(quint16 copies) { return copies == 0 ? 1 : copies; }

} // namespace card
