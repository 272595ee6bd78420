/*
 * Size rules for thumbnails and previews, and thumbnail making through resample.
 */
#include "images/Thumbnail.h"

#include "images/Resample.h"
#include "store/Error.h"

#include <algorithm>

namespace images {

QSize thumbnailSize(qint64 width, qint64 height, int wideWidth)
{
    if (width < 1 || height < 1)
        throw Error(QStringLiteral("Недопустимый размер изображения: %1 × %2").arg(width).arg(height));
    const long double t = static_cast<long double>(height) * static_cast<long double>(1.33f);
    qint64 w = 0;
    qint64 h = 0;
    // E.g. 4000 × 3000: t ≈ 3990 < 4000, wide, 360 × 270 from a file; 1330 × 1000: t ≈ 1330.00004
    // > 1330, so 372 × 280.
    if (t > static_cast<long double>(width)) {
        h = kThumbHeight;
        w = width * kThumbHeight / height;
    } else {
        w = wideWidth;
        h = height * wideWidth / width;
    }
    return QSize(int(std::max<qint64>(w, 1)), int(std::max<qint64>(h, 1)));
}

QImage makeThumbnail(const QImage &image, int wideWidth, QSize original)
{
    if (image.isNull())
        throw Error(QStringLiteral("Нет изображения для эскиза"));
    // The rule uses the original's size, but the given image, whatever its size, is what gets
    // resampled.
    const QSize from = original.isValid() ? original : image.size();
    const QSize size = thumbnailSize(from.width(), from.height(), wideWidth);
    return resample(image, size.width(), size.height(), ResampleFilter::Hermite);
}

QSize previewSize(QSize picture, QSize box)
{
    if (picture.isEmpty() || box.isEmpty())
        return {};
    if (picture.width() <= box.width() && picture.height() <= box.height())
        return picture;
    // A thin picture can scale to a zero side: 10000 × 1 in 100 × 100 gives 100 × 0, raised to 100
    // × 1.
    return picture.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace images
