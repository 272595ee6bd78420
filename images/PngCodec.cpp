#include "images/ImageCodec.h"
#include "images/QtImageIo.h"

#include "store/Error.h"

namespace images {
namespace {

quint32 be32(QByteArrayView b, qsizetype at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
           | uchar(b[at + 3]);
}

// libpng allocates a chunk's whole declared length before it reads the chunk's data: a length
// that runs past the end of the file is refused before the library sees it.
void checkChunkLengths(QByteArrayView bytes)
{
    constexpr qsizetype kSignature = 8, kFraming = 12; // length, type, then the checksum after the data
    for (qsizetype at = kSignature; at + 8 <= bytes.size();) {
        const quint32 length = be32(bytes, at);
        const QByteArrayView type = bytes.sliced(at + 4, 4);
        if (length > quint64(bytes.size() - at) - std::min<qsizetype>(kFraming, bytes.size() - at))
            throw Error(QStringLiteral("Изображение PNG повреждено: блок «%1» длиной %2 байт выходит за конец файла")
                            .arg(QString::fromLatin1(type.toByteArray().toPercentEncoding()))
                            .arg(length));
        if (type == "IEND")
            return;
        at += kFraming + qsizetype(length);
    }
}

} // namespace

QImage decodePng(QByteArrayView bytes)
{
    checkChunkLengths(bytes);
    // Deflate expands a byte at most 1032-fold; a point takes at least one bit.
    return qtio::decode(bytes, "png", "PNG", 1032 * 8);
}
QByteArray encodePng(const QImage &image) { return qtio::encode(image, "png", "PNG"); }

} // namespace images
