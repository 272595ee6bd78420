#include "images/ImageCodec.h"
#include "images/QtImageIo.h"

namespace images {

QImage decodePng(QByteArrayView bytes)
{
    // Deflate expands a byte at most 1032-fold; a point takes at least one bit.
    return qtio::decode(bytes, "png", "PNG", 1032 * 8);
}
QByteArray encodePng(const QImage &image) { return qtio::encode(image, "png", "PNG"); }

} // namespace images
