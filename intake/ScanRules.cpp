/*
 * Pure rules of the scanning dialog: a quality item becomes a resolution, quarter turns of the
 * preview are counted in −180..180, and a selection on the turned preview is mapped back to the
 * scanner's orientation and then to millimetres on the glass.
 */
#include "intake/ScanRules.h"

#include <QTransform>

namespace scanning {

int scanDpiForItem(int item) { return 150 << item; }

int rotatedCounterClockwise(int rotation) { return rotation > 90 ? -90 : rotation + 90; }

int rotatedClockwise(int rotation) { return rotation < -90 ? 90 : rotation - 90; }

QImage rotatePicture(const QImage &picture, int degrees)
{
    if (degrees % 360 == 0 || picture.isNull())
        return picture;
    // Counter-clockwise on screen is a negative angle in Qt's y-down coordinates.
    return picture.transformed(QTransform().rotate(-degrees), Qt::FastTransformation);
}

ScanArea areaInScannerOrientation(const QRect &selection, QSize shown, int rotation)
{
    const int x1 = selection.left();
    const int y1 = selection.top();
    const int x2 = selection.left() + selection.width();
    const int y2 = selection.top() + selection.height();
    const int w = shown.width();
    const int h = shown.height();
    switch (rotation) {
    case 90:
        // Shown 400 x 300 after a +90 turn, selection x 10..50, y 20..80: left 300 − 80 = 220,
        // right 280, top 10, bottom 50.
        return {h - y2, h - y1, x1, x2};
    case -90:
        return {y1, y2, w - x2, w - x1};
    case 180:
    case -180:
        return {w - x2, w - x1, h - y2, h - y1};
    default:
        return {x1, x2, y1, y2};
    }
}

QRectF areaInMillimetres(const ScanArea &area, double previewDpi, QPointF origin)
{
    // At 75 dpi a pixel is about 0.339 mm; a reported dpi of zero or less falls back to
    // kPreviewDpi.
    const double mm = 25.4 / (previewDpi > 0 ? previewDpi : kPreviewDpi);
    return QRectF(QPointF(origin.x() + area.left * mm, origin.y() + area.top * mm),
                  QPointF(origin.x() + area.right * mm, origin.y() + area.bottom * mm));
}

} // namespace scanning
