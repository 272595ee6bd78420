#pragma once

#include "images/CodecParams.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace images {

// The thumbnail's height for upright and square images, and its width for wide ones: images
// from files get 360, scans 280.
constexpr int kThumbHeight = 280;
constexpr int kThumbWidthFromFile = 360;
constexpr int kThumbWidthFromScanner = 280;

// The thumbnail size of a w x h image (both at least 1). An image counts as wide when w is at
// least h times 1.33 in single precision (1.33000004...): wide ones get width `wideWidth`,
// the others height 280; the other side keeps the proportion, rounded down, and is never below 1.
QSize thumbnailSize(qint64 width, qint64 height, int wideWidth);

// The thumbnail of an image by that rule, resampled with the Hermite filter. `original` is the
// size the rule is applied to when `image` is a reduced decode of a larger original.
QImage makeThumbnail(const QImage &image, int wideWidth, QSize original = {});

// The size at which a picture is shown in a box: centred, scaled down proportionally to fit,
// never enlarged; sides at least 1.
QSize previewSize(QSize picture, QSize box);

} // namespace images
