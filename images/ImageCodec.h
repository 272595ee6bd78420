#pragma once

#include "images/CodecParams.h"
#include "images/SourceFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Reading and writing the image formats of the catalogue. Decoded images are always 8-bit RGB
// (QImage::Format_RGB888) or 8-bit grey (QImage::Format_Grayscale8); every failure is an Error
// with a message the user can read.
namespace images {

enum class ImageFileFormat { Unknown, Jpeg, Jp2, J2k, Tiff, Png, Bmp };

// The format of a stream, from its first bytes.
ImageFileFormat detectFormat(QByteArrayView bytes);

// Decodes a stored image or a file's stream of any supported format (detected from its bytes)
// and turns it upright by its EXIF orientation. Everything that shows, prints, exports or
// re-encodes a picture decodes it through here: a ".jpg" kept byte for byte keeps its tag, so
// its pixels may lie on their side until this function turns them.
QImage decodeUpright(QByteArrayView bytes);
// The same as decodeUpright, under the name the first callers used.
inline QImage decodeImage(QByteArrayView bytes) { return decodeUpright(bytes); }
// Reads and decodes a file of any supported format, upright (see decodeUpright).
QImage readImageFile(const SourceFile &file);

// The whole file, read into memory (never mapped: a file cut short while mapped would end the
// program). A file that is empty, larger than maxBytes (when above 0), or cut short or grown
// while it is read is an Error. `progress`, when given, is called after each piece read.
QByteArray readSourceFile(const SourceFile &source, qint64 maxBytes = 0,
                          const std::function<void(qint64 bytesRead)> &progress = {});

// The most points a decoder allocates for: about 1,000 megapixels.
constexpr qint64 kMaxPixels = 1000LL * 1000 * 1000;
// Refuses, before anything is allocated, a header whose size is beyond kMaxPixels or beyond
// what `dataBytes` bytes of the format could carry at `pixelsPerByte` points a byte at most.
void checkClaimedSize(qint64 width, qint64 height, qint64 dataBytes, qint64 pixelsPerByte, const char *formatName);

// Encodes in the given format with the codec parameters (JPEG, JP2, TIFF use them).
QByteArray encodeImage(const QImage &image, ImageFileFormat format, const CodecParams &params);
// The storage format setting: 0 JPEG, 1 JPEG 2000 file format, 2 TIFF; anything else JPEG.
ImageFileFormat storageFormat(int imageFormat);
// The format a file is written in, by its extension without regard to case: .jpg/.jpeg, .png,
// .tif/.tiff, .bmp, .jp2. Unknown for any other name.
ImageFileFormat formatForFileName(const QString &fileName);
// The file name's extension from its last "." on, as written (empty when there is none).
QString fileExtension(const QString &fileName);
// The message for a file whose picture cannot be read.
QString unreadableFileMessage(const QString &fileName, const QString &reason);
// Encodes and writes a file by its extension; the previous file stays intact on failure.
void writeImageFile(const QImage &image, const QString &fileName, const CodecParams &params);

// The image as 8-bit RGB or 8-bit grey; transparent parts are laid on white.
QImage normalized(const QImage &image);
// A new image of the given size and format, sizes checked; an Error when memory is short.
QImage allocateImage(qint64 width, qint64 height, QImage::Format format);

// ---- the formats one by one
struct JpegHeader
{
    int width = 0;
    int height = 0;
    int components = 0;
};
JpegHeader readJpegHeader(QByteArrayView bytes);
// Decodes a JPEG stream, pixels as stored (the EXIF orientation is not applied). With atLeast
// given, the decoder scales down by the smallest DCT scale (1/8 .. 8/8) that keeps both sides
// at least that large; every coded block is still read, so a damaged file is found either way.
// A stream cut short or with damaged coded data is refused ("повреждено"); harmless oddities
// (extraneous bytes before a marker) are not.
QImage decodeJpeg(QByteArrayView bytes, QSize atLeast = {});
// Grey images too are written in YCbCr colour, as every JPEG the catalogue writes.
QByteArray encodeJpeg(const QImage &image, const CodecParams &params);

// JP2 file format or a bare code stream.
QImage decodeJpeg2000(QByteArrayView bytes);
// Always the JP2 file format: one quality layer at the parameters' rate, LRCP order. Images
// above 64 megapixels are coded in tiles of tileSide points (4096 when 0), which bounds the
// encoder's memory; smaller ones in one tile unless tileSide is given.
QByteArray encodeJp2(const QImage &image, const CodecParams &params, int tileSide = 0);

QImage decodeTiff(QByteArrayView bytes);
QByteArray encodeTiff(const QImage &image, const CodecParams &params);

QImage decodePng(QByteArrayView bytes);
QByteArray encodePng(const QImage &image);

QImage decodeBmp(QByteArrayView bytes);
QByteArray encodeBmp(const QImage &image);

} // namespace images
