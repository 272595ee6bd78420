#include "images/ImageCodec.h"
#include "images/QtImageIo.h"

namespace images {

QImage decodeBmp(QByteArrayView bytes) { return qtio::decode(bytes, "bmp", "BMP"); }
QByteArray encodeBmp(const QImage &image) { return qtio::encode(image, "bmp", "BMP"); }

} // namespace images
