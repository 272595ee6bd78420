#pragma once

#include "images/CodecParams.h"
#include "images/ImageCodec.h"
#include "store/Error.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Images line by line, top to bottom, so that a very large scan can go from its file into the
// stored format without the whole picture in memory. Lines are 8-bit grey (width bytes) or
// 8-bit RGB (3 x width bytes).
namespace images {

class LineWriter
{
public:
    virtual ~LineWriter() = default;
    // The next line; exactly `height` lines before finish().
    virtual void writeLine(const unsigned char *line) = 0;
    // The encoded stream.
    virtual QByteArray finish() = 0;
};

// Raised by a writer whose stream outgrows its byte limit; the writer stops there.
class OutputTooLarge : public Error
{
public:
    explicit OutputTooLarge(qint64 limit);
    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
};

// A writer for JPEG, JPEG 2000 (JP2) or TIFF with the codec parameters. With maxBytes above 0,
// the writer stops with OutputTooLarge as soon as its stream passes it.
std::unique_ptr<LineWriter> makeLineWriter(ImageFileFormat format, int width, int height, bool grey,
                                           const CodecParams &params, qint64 maxBytes = 0);

// The memory a JPEG encoder with optimised Huffman tables holds for a picture: every DCT
// coefficient of the whole picture (4:2:2), before the first byte is written.
qint64 jpegCoefficientBytes(qint64 width, qint64 height);
// Up to this much (about 96 megapixels) the JPEG writer optimises its Huffman tables; larger
// pictures are written in one pass with the standard tables, a few lines in memory.
constexpr qint64 kJpegOptimizeBudget = qint64(384) * 1024 * 1024;
std::unique_ptr<LineWriter> makeJpegWriter(int width, int height, bool grey, const CodecParams &params,
                                           qint64 maxBytes = 0, qint64 memoryBudget = kJpegOptimizeBudget);
std::unique_ptr<LineWriter> makeJp2Writer(int width, int height, bool grey, const CodecParams &params, int tileSide,
                                          qint64 maxBytes = 0);
std::unique_ptr<LineWriter> makeTiffWriter(int width, int height, bool grey, const CodecParams &params,
                                           qint64 maxBytes = 0);

class LineReader
{
public:
    virtual ~LineReader() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool grey() const = 0;
    // The next line.
    virtual void readLine(unsigned char *line) = 0;
};

// A TIFF file read line by line, straight from the file. Null when the file is not a TIFF or
// its layout needs the whole-image reader (palettes, YCbCr, separate planes, rows of tiles
// above 256 MB).
std::unique_ptr<LineReader> openTiffLines(const SourceFile &file);

// Writes a whole image through a line writer.
QByteArray encodeByLines(const QImage &image, LineWriter &writer);

} // namespace images
