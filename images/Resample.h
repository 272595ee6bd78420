#pragma once

#include <QImage>

namespace images {

enum class ResampleFilter { Hermite, Bicubic };

// The image scaled to exactly width x height points (both at least 1), by two separable passes
// with the filter widened when shrinking. 8-bit RGB stays RGB, 8-bit grey stays grey; other
// formats are converted first. The intermediate image is the smaller of the two pass orders, so
// shrinking a very large scan needs little memory besides the scan itself.
QImage resample(const QImage &image, int width, int height, ResampleFilter filter);

} // namespace images
