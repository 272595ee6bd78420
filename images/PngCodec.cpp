#include "images/ImageCodec.h"
#include "images/QtImageIo.h"

namespace images {

QImage decodePng(QByteArrayView bytes) { return qtio::decode(bytes, "png", "PNG"); }
QByteArray encodePng(const QImage &image) { return qtio::encode(image, "png", "PNG"); }

} // namespace images
