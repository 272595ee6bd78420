#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

// The scanning dialog's rules: resolutions, the preview's rotation steps and how an area drawn on
// a turned preview maps back to the scanner's own orientation.
namespace scanning {

// The resolution of an item of the quality choice: 150 dpi doubled per item (150 … 2400).
int scanDpiForItem(int item);

// The preview is always made at this resolution.
constexpr int kPreviewDpi = 75;

// The rotation after a counter-clockwise (+90) or clockwise (−90) turn of the preview, in the
// range −180..180: 0, 90, 180, −90, 0 … and 0, −90, −180, 90, 0 …
int rotatedCounterClockwise(int rotation);
int rotatedClockwise(int rotation);

// Turns a picture by `degrees`, positive counter-clockwise as staff see it on screen, without
// smoothing (only quarter turns are ever asked for).
QImage rotatePicture(const QImage &picture, int degrees);

// An area in preview pixels in the scanner's orientation.
struct ScanArea
{
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const ScanArea &) const = default;
};

// The area of a selection drawn on the preview as shown (after rotation, of size `shown`),
// in the scanner's own orientation. `selection` holds the edges X1, Y1 (top-left) and X2, Y2.
ScanArea areaInScannerOrientation(const QRect &selection, QSize shown, int rotation);

// The area in millimetres on the scanner's glass: preview pixels at the resolution the device
// reported for the preview, counted from the top-left corner of the area the preview covered.
QRectF areaInMillimetres(const ScanArea &area, double previewDpi, QPointF origin = {});

} // namespace scanning
