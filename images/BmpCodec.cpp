#include "images/ImageCodec.h"
#include "images/QtImageIo.h"

namespace images {

QImage decodeBmp(QByteArrayView bytes)
{
    // Run-length coding skips at most 255 x 255 points with one four-byte "delta".
    return qtio::decode(bytes, "bmp", "BMP", 16384);
}
QByteArray encodeBmp(const QImage &image) { return qtio::encode(image, "bmp", "BMP"); }

} // namespace images
