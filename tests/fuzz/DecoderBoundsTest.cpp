// Small files that claim huge pictures: refused before the decoder holds more heap than a
// fixed multiple of what the file can carry. The heap is metered by this program's malloc
// wrappers (fuzz/MallocHooks.cpp).
#include "fuzz/HeapMeter.h"
#include "images/ImageCodec.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <utility>
#include <vector>

namespace {

constexpr qint64 kMB = 1024 * 1024;

QByteArray regression(const char *path)
{
    QFile f(QStringLiteral(TALVIRA_SOURCE_DIR "/fuzz/regressions/") + QLatin1String(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The decoder's message and its peak heap.
std::pair<QString, qint64> refusal(QImage (*decode)(QByteArrayView), const QByteArray &bytes)
{
    const fuzz::heap::Meter meter;
    try {
        decode(bytes);
    } catch (const Error &e) {
        return {e.message(), meter.peak()};
    }
    return {QStringLiteral("(decoded)"), meter.peak()};
}

} // namespace

TEST(DecoderBounds, ATiffWhoseCompressionLibtiffCannotDecodeIsRefusedBeforeAnyAllocation)
{
    // 1 KB claiming 30000 x 30000 RGB points, compression 65000.
    const QByteArray bytes = regression("tiff/unknown-compression-30000.tif");
    ASSERT_EQ(bytes.size(), 1024);
    const auto [message, peak] = refusal(images::decodeTiff, bytes);
    EXPECT_TRUE(message.contains(QStringLiteral("сжато способом 65000, который не поддерживается")))
        << message.toStdString();
    EXPECT_LT(peak, 4 * kMB);
    ASSERT_TRUE(fuzz::heap::hooked());
}

TEST(DecoderBounds, TheRgbaReaderChecksTheLayoutBeforeItAllocates)
{
    // Two separated inks: within the size bound (LZW), a layout only libtiff's RGBA reader
    // would take, and that reader cannot.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("inks.tif"));
    constexpr uint32_t side = 3000;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(2));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_SEPARATED));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    const std::vector<unsigned char> line(side * 2, 0);
    for (uint32_t y = 0; y < side; ++y)
        TIFFWriteScanline(tif, const_cast<unsigned char *>(line.data()), y, 0);
    TIFFClose(tif);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();

    const auto [message, peak] = refusal(images::decodeTiff, bytes);
    EXPECT_TRUE(message.contains(QStringLiteral("не поддерживается"))) << message.toStdString();
    EXPECT_LT(peak, 4 * kMB) << "a 3000 x 3000 RGBA picture takes 36 MB";
}

TEST(DecoderBounds, FaxCodedTiffsOfManyPointsTakeNoMoreThanTheirLines)
{
    // 2 KB of Group 4 fax claiming 20000 x 15000 points, within the bound of a code that puts a
    // blank line into a bit. Stored bottom up, it is read by lines and turned in place: one byte
    // a point, not libtiff's four besides the result.
    const auto [turnedMessage, turnedPeak] = refusal(images::decodeTiff, regression("tiff/fax-bottom-right-300mp.tif"));
    EXPECT_LT(turnedPeak, 320 * kMB) << turnedMessage.toStdString();
    // With a palette only libtiff's RGBA reader takes it, which has a ceiling of its own.
    const auto [paletteMessage, palettePeak] = refusal(images::decodeTiff, regression("tiff/fax-palette-300mp.tif"));
    EXPECT_TRUE(paletteMessage.contains(QStringLiteral("больше 200 мегапикселей не поддерживаются: в этом 20000 × 15000")))
        << paletteMessage.toStdString();
    EXPECT_LT(palettePeak, 4 * kMB);
}

TEST(DecoderBounds, AJpeg2000StreamPaddedWithACommentIsRefusedCheaply)
{
    // 4.5 KB claiming 16384 x 16500 grey points in one tile, the rest of the header a comment.
    const QByteArray bytes = regression("jp2/comment-padded-16384x16500.j2k");
    ASSERT_GT(bytes.size(), 4000);
    const auto [message, peak] = refusal(images::decodeJpeg2000, bytes);
    EXPECT_TRUE(message.contains(QStringLiteral("заголовок обещает 16384 × 16500"))) << message.toStdString();
    EXPECT_LT(peak, 4 * kMB) << "one 32-bit sample a point takes 1 GB";
}

TEST(DecoderBounds, RealPhotographsAtTheirHighestCompressionStillDecode)
{
    // The densest file bench_jp2bound made: this photograph in grey at 1000:1, 1096 points a byte.
    const QString path = QStringLiteral("/usr/share/backgrounds/mate/nature/Storm.jpg");
    ASSERT_TRUE(QFile::exists(path)) << "the package mate-backgrounds";
    const QImage photo = images::readImageFile(path).convertToFormat(QImage::Format_Grayscale8);
    for (const double rate : {0.001, CodecParams::jp2RateFor(55)}) {
        CodecParams params;
        params.jp2Rate = rate;
        const QByteArray file = images::encodeJp2(photo, params);
        SCOPED_TRACE(double(photo.width()) * photo.height() / double(file.size()));
        EXPECT_EQ(images::decodeJpeg2000(file).size(), photo.size());
    }
}
