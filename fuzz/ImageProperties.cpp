// The checks of the image decoders: a picture decoded has the size its header promised, in 8-bit
// RGB or grey, and no decoder holds more heap than a fixed multiple of the points its file can
// carry, whether it decodes the file or refuses it.
#include "fuzz/PropertyKit.h"

#include "fuzz/HeapMeter.h"
#include "images/ImageCodec.h"
#include "images/Orientation.h"
#include "store/Error.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include <tiffio.h>

namespace fuzz {
namespace {

// What a header claims, read without the decoder under test.
struct Claim
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 perByte = 0; // the most points (samples, for JPEG 2000) a byte of this file can carry
    qint64 samples = 0; // JPEG 2000: the samples of all components; 0: one a point
};

qint64 be32(QByteArrayView b, qsizetype at)
{
    return qint64(uchar(b[at])) << 24 | qint64(uchar(b[at + 1])) << 16 | qint64(uchar(b[at + 2])) << 8 | uchar(b[at + 3]);
}

// Every 8 x 8 block takes at least a bit.
constexpr qint64 kJpegPointsPerByte = 64 * 8;
// Deflate expands a byte at most 1032-fold; a point takes at least a bit.
constexpr qint64 kPngPointsPerByte = 1032 * 8;
// A four-byte run-length "delta" skips at most 255 x 255 points.
constexpr qint64 kBmpPointsPerByte = 16384;
// Twice the samples a byte the densest JPEG 2000 photograph of bench_jp2bound carries.
constexpr qint64 kJp2SamplesPerByte = 2048;
// TIFF: the best of its general compressions (Zstandard's runs) at a bit a point; the fax codes
// and JBIG put a blank line into a bit.
constexpr qint64 kTiffPointsPerByte = 32768 * 8;

std::optional<Claim> jpegClaim(QByteArrayView bytes)
{
    try {
        const images::JpegHeader h = images::readJpegHeader(bytes);
        const QSize upright = images::orientedSize(QSize(h.width, h.height), images::jpegOrientation(bytes));
        return Claim{upright.width(), upright.height(), kJpegPointsPerByte, 0};
    } catch (const Error &) {
        return std::nullopt;
    }
}

std::optional<Claim> qtClaim(QByteArrayView bytes, const char *format, qint64 pointsPerByte)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer, format).size();
    if (!size.isValid())
        return std::nullopt;
    return Claim{size.width(), size.height(), pointsPerByte, 0};
}

// The image and tile size segment (SIZ) of the code stream, bare or in the JP2 file's "jp2c" box.
std::optional<Claim> jp2Claim(QByteArrayView bytes)
{
    qsizetype at = 0;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "\x00\x00\x00\x0CjP  ", 8) == 0) {
        at = -1;
        for (qsizetype box = 0; box + 8 <= bytes.size();) {
            qint64 length = be32(bytes, box);
            qsizetype header = 8;
            if (length == 1 && box + 16 <= bytes.size()) {
                length = be32(bytes, box + 8) << 32 | be32(bytes, box + 12);
                header = 16;
            }
            if (std::memcmp(bytes.data() + box + 4, "jp2c", 4) == 0) {
                at = box + header;
                break;
            }
            if (length < header)
                break;
            if (length > bytes.size() - box)
                break;
            box += qsizetype(length);
        }
        if (at < 0)
            return std::nullopt;
    }
    // SOC, SIZ, Lsiz, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, four tile sizes, Csiz, and for each
    // component its depth and subsampling.
    if (at + 42 > bytes.size() || std::memcmp(bytes.data() + at, "\xFF\x4F\xFF\x51", 4) != 0)
        return std::nullopt;
    Claim claim;
    claim.width = std::max<qint64>(be32(bytes, at + 8) - be32(bytes, at + 16), 0);
    claim.height = std::max<qint64>(be32(bytes, at + 12) - be32(bytes, at + 20), 0);
    claim.perByte = kJp2SamplesPerByte;
    if (claim.height == 0 || claim.width > images::kMaxPixels / claim.height)
        return claim; // beyond any bound: the samples need no counting
    const qsizetype components = qsizetype(uchar(bytes[at + 40])) << 8 | uchar(bytes[at + 41]);
    for (qsizetype c = 0; c < components; ++c) {
        const qsizetype entry = at + 42 + 3 * c;
        if (entry + 3 > bytes.size())
            return std::nullopt;
        const qint64 dx = std::max(1, int(uchar(bytes[entry + 1]))), dy = std::max(1, int(uchar(bytes[entry + 2])));
        claim.samples += (claim.width + dx - 1) / dx * ((claim.height + dy - 1) / dy);
    }
    return claim;
}

std::optional<Claim> tiffClaim(QByteArrayView bytes)
{
    const QString path = scratchFile(QStringLiteral("claim.tif"));
    writeFile(path, bytes);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "rm");
    if (!tif)
        return std::nullopt;
    uint32_t width = 0, height = 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tif);
    const bool lineInABit = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW
                            || compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4
                            || compression == COMPRESSION_JBIG;
    qint64 perByte = lineInABit ? std::max<qint64>(1, width) * 8 : kTiffPointsPerByte;
    if (!TIFFIsCODECConfigured(compression))
        perByte = 0; // nothing of it can be decoded
    return Claim{width, height, perByte, 0};
}

// A decoder may hold `bytesPerSample` bytes for each point (sample) its file can carry and its
// header claims, and a little besides; nothing beyond for a claim the file cannot carry.
void checkDecoder(QByteArrayView input, const char *name, const std::optional<Claim> &claim, qint64 bytesPerSample,
                  const std::function<QImage(QByteArrayView)> &decode)
{
    qint64 samples = 0;
    if (claim && claim->width > 0 && claim->height > 0 && claim->width <= images::kMaxPixels / claim->height) {
        const qint64 claimed = claim->samples > 0 ? claim->samples : claim->width * claim->height;
        samples = claim->perByte > 0 && claimed / claim->perByte < qint64(input.size()) ? claimed : 0;
    }
    const qint64 allowed = bytesPerSample * samples + 32 * 1024 * 1024 + 4 * qint64(input.size());

    QImage image;
    bool decoded = false;
    const heap::Meter meter;
    try {
        image = decode(input);
        decoded = true;
    } catch (const Error &) {
    }
    const qint64 peak = meter.peak();
    const QString claimText = claim ? QStringLiteral("%1 x %2").arg(claim->width).arg(claim->height) : QStringLiteral("no size");
    require(peak <= allowed, QStringLiteral("%1 of %2 bytes claiming %3: %4 MB of heap, allowed %5 MB")
                                 .arg(QLatin1String(name))
                                 .arg(input.size())
                                 .arg(claimText)
                                 .arg(peak / (1024 * 1024))
                                 .arg(allowed / (1024 * 1024)));
    if (!decoded)
        return;
    require(!image.isNull() && (image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_Grayscale8),
            QStringLiteral("%1 decoded into format %2").arg(QLatin1String(name)).arg(int(image.format())));
    require(claim && samples > 0 && image.width() == claim->width && image.height() == claim->height,
            QStringLiteral("%1 claiming %2 in %3 bytes decoded as %4 x %5")
                .arg(QLatin1String(name), claimText)
                .arg(input.size())
                .arg(image.width())
                .arg(image.height()));
}

} // namespace

void checkJpeg(QByteArrayView input)
{
    // Coefficients of every component for progressive and multi-scan files, and the picture.
    checkDecoder(input, "JPEG", jpegClaim(input), 12, [](QByteArrayView bytes) {
        return images::applyOrientation(images::decodeJpeg(bytes), images::jpegOrientation(bytes));
    });
}

void checkJpeg2000(QByteArrayView input)
{
    // 32-bit samples, the code blocks' work, and the picture: 8.5 bytes a sample measured.
    checkDecoder(input, "JPEG 2000", jp2Claim(input), 16, images::decodeJpeg2000);
}

void checkTiff(QByteArrayView input)
{
    // libtiff's RGBA layout, and the picture.
    checkDecoder(input, "TIFF", tiffClaim(input), 8, images::decodeTiff);
}

void checkPng(QByteArrayView input)
{
    // Qt's 16-bit RGBA layout, and the picture.
    checkDecoder(input, "PNG", qtClaim(input, "png", kPngPointsPerByte), 12, images::decodePng);
}

void checkBmp(QByteArrayView input)
{
    // Qt's 32-bit layout, and the picture.
    checkDecoder(input, "BMP", qtClaim(input, "bmp", kBmpPointsPerByte), 8, images::decodeBmp);
}

} // namespace fuzz
