#pragma once

#include <QImage>

namespace images {

// The scan's "additional processing": specks and the finest printing raster taken out by a
// 3 x 3 median of each colour channel, then the edges that the median softened sharpened again
// by an unsharp mask (the picture plus 0.6 of its difference from a 3 x 3 blur). A grey scan
// stays grey; other formats come back as 32-bit RGB. The size never changes.
QImage cleanScan(const QImage &scan);

} // namespace images
