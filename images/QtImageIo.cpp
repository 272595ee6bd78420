/*
 * Reads and writes images through Qt's plug-ins over an in-memory buffer. decode checks the
 * header's claimed size before any pixel is read, and both directions pass the image through
 * normalized.
 */
#include "images/QtImageIo.h"

#include "images/ImageCodec.h"
#include "store/Error.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace images::qtio {

QImage decode(QByteArrayView bytes, const char *format, const char *name, qint64 pixelsPerByte)
{
    // fromRawData wraps the caller's bytes without copying them, so they must outlive the reader.
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Only the header is read here; an unreadable header leaves this size invalid.
    const QSize claimed = reader.size();
    if (!claimed.isValid())
        throw Error(QStringLiteral("Ошибка в изображении %1: %2").arg(QLatin1String(name), reader.errorString()));
    checkClaimedSize(claimed.width(), claimed.height(), bytes.size(), pixelsPerByte, name);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw Error(QStringLiteral("Ошибка в изображении %1: %2").arg(QLatin1String(name), reader.errorString()));
    return normalized(image);
}

QByteArray encode(const QImage &image, const char *format, const char *name)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(normalized(image)))
        throw Error(QStringLiteral("Не удалось записать изображение %1: %2").arg(QLatin1String(name), writer.errorString()));
    return data;
}

} // namespace images::qtio
