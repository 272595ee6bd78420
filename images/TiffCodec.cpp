// TIFF through libtiff, read from and written to memory. The library reports failures through
// return codes and per-file handlers; the handler's message goes into our Error.
#include "images/ImageCodec.h"
#include "images/LineIo.h"

#include "store/Error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QFile>

#include <tiffio.h>

namespace images {
namespace {

struct Handle
{
    // Reading from memory or from a file
    const unsigned char *data = nullptr;
    QIODevice *device = nullptr;
    // Writing
    QByteArray *out = nullptr;
    toff_t size = 0;
    toff_t pos = 0;
    qint64 limit = 0; // bytes the output may take; 0 for no limit
    bool tooLarge = false;
    std::string error;
};

int onError(TIFF *, void *user, const char *module, const char *format, va_list args)
{
    auto *h = static_cast<Handle *>(user);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    try {
        if (h->error.empty())
            h->error = text;
        (void)module;
    } catch (...) {
    }
    return 1;
}

int onWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

tmsize_t readProc(thandle_t user, void *buffer, tmsize_t count)
{
    auto *h = static_cast<Handle *>(user);
    if (h->device) {
        if (count < 0 || !h->device->seek(qint64(h->pos)))
            return 0;
        const qint64 n = h->device->read(static_cast<char *>(buffer), qint64(count));
        if (n > 0)
            h->pos += toff_t(n);
        return tmsize_t(std::max<qint64>(n, 0));
    }
    if (!h->data || count < 0 || h->pos >= h->size)
        return 0;
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(count), h->size - h->pos));
    std::memcpy(buffer, h->data + h->pos, size_t(n));
    h->pos += toff_t(n);
    return n;
}

tmsize_t writeProc(thandle_t user, void *buffer, tmsize_t count)
{
    auto *h = static_cast<Handle *>(user);
    if (!h->out || count < 0)
        return -1;
    try {
        const toff_t end = h->pos + toff_t(count);
        if (h->limit > 0 && end > toff_t(h->limit)) {
            h->tooLarge = true;
            return -1;
        }
        if (end > toff_t(h->out->size())) {
            const qsizetype old = h->out->size();
            h->out->resize(qsizetype(std::max<toff_t>(end, toff_t(old) * 2)));
            std::memset(h->out->data() + old, 0, size_t(h->out->size() - old));
        }
        std::memcpy(h->out->data() + h->pos, buffer, size_t(count));
        h->pos = end;
        h->size = std::max(h->size, end);
        return count;
    } catch (...) {
        return -1;
    }
}

toff_t seekProc(thandle_t user, toff_t offset, int whence)
{
    auto *h = static_cast<Handle *>(user);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = h->pos;
    else if (whence == SEEK_END)
        base = h->size;
    h->pos = base + offset;
    return h->pos;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t user) { return static_cast<Handle *>(user)->size; }

int mapProc(thandle_t user, void **base, toff_t *size)
{
    auto *h = static_cast<Handle *>(user);
    if (!h->data)
        return 0;
    *base = const_cast<unsigned char *>(h->data);
    *size = h->size;
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) {}

struct TiffDeleter
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffDeleter>;

TiffPtr open(Handle &handle, const char *mode)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &handle);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &handle);
    TiffPtr tif(TIFFClientOpenExt("image", mode, &handle, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, options));
    TIFFOpenOptionsFree(options);
    return tif;
}

[[noreturn]] void fail(const QString &what, const Handle &handle)
{
    if (handle.tooLarge)
        throw OutputTooLarge(handle.limit);
    if (handle.error.empty())
        throw Error(what);
    throw Error(what + QStringLiteral(": ") + QString::fromLocal8Bit(handle.error.c_str()));
}

// Refuses a directory whose size the file cannot hold, before anything is allocated. The most
// points a byte can carry depends on the compression: none, one byte per sample; LZW and
// Deflate expand a byte a few thousandfold at most; CCITT fax and JBIG code a blank line in one
// bit. A compression libtiff has no codec for is refused at once: nothing of it can be decoded.
void checkTiffSize(TIFF *tif, toff_t fileSize)
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        throw Error(QStringLiteral("Изображение TIFF сжато способом %1, который не поддерживается").arg(compression));
    const qint64 bitsPerPoint = std::max<qint64>(1, qint64(bits) * samples);
    const qint64 plain = std::max<qint64>(1, 8 / bitsPerPoint); // points a stored byte holds
    qint64 perByte = 0;
    switch (compression) {
    case COMPRESSION_NONE:
        perByte = plain;
        break;
    case COMPRESSION_PACKBITS:
        perByte = plain * 64;
        break;
    case COMPRESSION_LZW:
        perByte = plain * 4096;
        break;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        perByte = plain * 1032;
        break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        perByte = 64 * 8;
        break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JBIG:
        perByte = std::max<qint64>(1, qint64(width)) * 8;
        break;
    default: // the other codecs libtiff has (LZMA, Zstandard, WebP, ...): none beats Zstandard's runs
        perByte = plain * 32768;
        break;
    }
    checkClaimedSize(width, height, qint64(fileSize), perByte, "TIFF");
}

// Images in 8 or 16 bits per sample (or 1-bit black and white), grey or RGB, samples
// interleaved, in strips or tiles: read line by line, without a full-size intermediate. Tiles
// are read a row of tiles at a time.
class TiffLines final : public LineReader
{
public:
    // False when the layout needs the RGBA reader. With `turnedToo`, lines stored in another
    // order than top to bottom are taken as well, for a reader that turns the whole picture.
    bool open(TIFF *tif, const Handle *handle, bool turnedToo = false)
    {
        m_tif = tif;
        m_handle = handle;
        uint16_t planar = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &m_bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &m_samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
        if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &m_photometric))
            return false;
        // Lines with an alpha sample are the RGBA reader's: it lays the picture on white.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &m_orientation);
        uint16_t extraCount = 0;
        uint16_t *extraTypes = nullptr;
        TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
        if (m_orientation != ORIENTATION_TOPLEFT && !turnedToo)
            return false;
        for (uint16_t i = 0; i < extraCount; ++i)
            if (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA || extraTypes[i] == EXTRASAMPLE_UNASSALPHA)
                return false;
        m_grey = m_photometric == PHOTOMETRIC_MINISBLACK || m_photometric == PHOTOMETRIC_MINISWHITE;
        const bool rgb = m_photometric == PHOTOMETRIC_RGB && m_samples >= 3;
        if ((planar != PLANARCONFIG_CONTIG && m_samples > 1) || !(m_grey || rgb)
            || !(m_bits == 1 || m_bits == 8 || m_bits == 16) || (m_bits == 1 && !(m_grey && m_samples == 1))
            || m_samples < 1)
            return false;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &m_width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &m_height);
        checkTiffSize(tif, handle->size);
        if (m_width > uint32_t(std::numeric_limits<int>::max() / 4))
            throw Error(QStringLiteral("Недопустимый размер изображения: %1 × %2").arg(m_width).arg(m_height));
        m_rowBytes = size_t(TIFFScanlineSize64(tif));
        if (m_rowBytes == 0)
            fail(QStringLiteral("Ошибка в изображении TIFF"), *handle);
        if (TIFFIsTiled(tif)) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &m_tileWidth);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &m_tileLength);
            const size_t tileRowBytes = size_t(TIFFTileRowSize64(tif));
            // A row of tiles taller than a few thousand lines is no saving over the whole image.
            if (m_tileWidth == 0 || m_tileLength == 0 || tileRowBytes == 0 || (m_bits == 1 && m_tileWidth % 8 != 0)
                || qint64(m_rowBytes) * m_tileLength > kMaxBandBytes || TIFFTileSize64(tif) > uint64_t(kMaxBandBytes))
                return false;
            m_tile.resize(size_t(TIFFTileSize64(tif)));
            m_band.resize(m_rowBytes * std::min(m_tileLength, m_height));
        } else {
            m_line.resize(m_rowBytes + 16);
        }
        return true;
    }
    int width() const override { return int(m_width); }
    int height() const override { return int(m_height); }
    bool grey() const override { return m_grey; }
    uint16_t orientation() const { return m_orientation; }
    void readLine(unsigned char *target) override
    {
        if (m_y >= m_height)
            throw Error(QStringLiteral("Изображение TIFF прочитано до конца"));
        const unsigned char *line = nullptr;
        if (m_tileLength > 0) {
            if (m_y % m_tileLength == 0)
                readTileRow(m_y);
            line = m_band.data() + size_t(m_y % m_tileLength) * m_rowBytes;
            ++m_y;
        } else {
            if (TIFFReadScanline(m_tif, m_line.data(), m_y++, 0) < 0)
                fail(QStringLiteral("Ошибка в изображении TIFF"), *m_handle);
            line = m_line.data();
        }
        const bool invert = m_photometric == PHOTOMETRIC_MINISWHITE;
        const int channels = m_grey ? 1 : 3;
        if (m_bits == 1) {
            for (uint32_t x = 0; x < m_width; ++x) {
                const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
                target[x] = set != invert ? 255 : 0;
            }
            return;
        }
        if (m_bits == 8) {
            for (uint32_t x = 0; x < m_width; ++x)
                for (int c = 0; c < channels; ++c)
                    target[size_t(x) * channels + c] = line[size_t(x) * m_samples + c];
        } else {
            const auto *wide = reinterpret_cast<const uint16_t *>(line);
            for (uint32_t x = 0; x < m_width; ++x)
                for (int c = 0; c < channels; ++c)
                    target[size_t(x) * channels + c] =
                        (unsigned char)((uint32_t(wide[size_t(x) * m_samples + c]) * 255 + 32767) / 65535);
        }
        if (invert)
            for (uint32_t x = 0; x < m_width; ++x)
                target[x] = (unsigned char)(255 - target[x]);
    }

private:
    static constexpr qint64 kMaxBandBytes = qint64(256) * 1024 * 1024;

    // The row of tiles starting at line `top`, laid out as whole lines in the band.
    void readTileRow(uint32_t top)
    {
        const uint32_t rows = std::min(m_tileLength, m_height - top);
        const size_t tileRowBytes = size_t(TIFFTileRowSize64(m_tif));
        const size_t bitsPerPoint = size_t(m_bits) * m_samples;
        for (uint32_t x0 = 0; x0 < m_width; x0 += m_tileWidth) {
            if (TIFFReadTile(m_tif, m_tile.data(), x0, top, 0, 0) < 0)
                fail(QStringLiteral("Ошибка в изображении TIFF"), *m_handle);
            // Tile widths are multiples of 8 here, so a tile starts on a byte even at 1 bit a point.
            const size_t offset = size_t(x0) * bitsPerPoint / 8;
            const size_t bytes = std::min(tileRowBytes, m_rowBytes - offset);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(m_band.data() + size_t(r) * m_rowBytes + offset, m_tile.data() + size_t(r) * tileRowBytes,
                            bytes);
        }
    }

    TIFF *m_tif = nullptr;
    const Handle *m_handle = nullptr;
    uint16_t m_bits = 0, m_samples = 0, m_photometric = 0, m_orientation = ORIENTATION_TOPLEFT;
    bool m_grey = false;
    uint32_t m_width = 0, m_height = 0, m_y = 0;
    size_t m_rowBytes = 0;
    std::vector<unsigned char> m_line;
    // Tiled layouts
    uint32_t m_tileWidth = 0, m_tileLength = 0;
    std::vector<unsigned char> m_tile;
    std::vector<unsigned char> m_band;
};

// A TIFF file read by lines: owns the file, the library's handle and the line reader.
class TiffFileLines final : public LineReader
{
public:
    explicit TiffFileLines(const QString &fileName) : m_file(fileName) {}
    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        char magic[4] = {};
        if (m_file.read(magic, 4) != 4 || detectFormat(QByteArrayView(magic, 4)) != ImageFileFormat::Tiff)
            return false;
        m_handle.device = &m_file;
        m_handle.size = toff_t(m_file.size());
        m_tif = images::open(m_handle, "rm");
        return m_tif && m_lines.open(m_tif.get(), &m_handle);
    }
    int width() const override { return m_lines.width(); }
    int height() const override { return m_lines.height(); }
    bool grey() const override { return m_lines.grey(); }
    void readLine(unsigned char *line) override { m_lines.readLine(line); }

private:
    QFile m_file;
    Handle m_handle;
    TiffPtr m_tif;
    TiffLines m_lines;
};

bool readByLines(TIFF *tif, const Handle &handle, QImage &image)
{
    TiffLines lines;
    if (!lines.open(tif, &handle, true))
        return false;
    image = allocateImage(lines.width(), lines.height(), lines.grey() ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < lines.height(); ++y)
        lines.readLine(image.scanLine(y));
    // Turned upright in place, as libtiff's RGBA reader turns it: the orientations that swap
    // the sides (5..8) are mirrored like their unswapped kin (1..4).
    switch (lines.orientation()) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP:
        image.mirror(true, false);
        break;
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT:
        image.mirror(true, true);
        break;
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT:
        image.mirror(false, true);
        break;
    default:
        break;
    }
    return true;
}

class TiffWriter final : public LineWriter
{
public:
    TiffWriter(int width, int height, bool grey, const CodecParams &params, qint64 maxBytes)
        : m_height(uint32_t(height)), m_line(size_t(width) * (grey ? 1 : 3))
    {
        m_handle.out = &m_out;
        m_handle.limit = maxBytes;
        m_tif = images::open(m_handle, "w");
        if (!m_tif)
            fail(QStringLiteral("Не удалось записать изображение TIFF"), m_handle);
        TIFF *tif = m_tif.get();
        const uint32_t lineBytes = uint32_t(m_line.size());
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(grey ? 1 : 3));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
        if (params.tiffLzwPredictor) {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
            TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
        } else {
            TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
        }
        // Strips of about 256 KB: large enough for LZW to find its patterns.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, (256 * 1024) / std::max<uint32_t>(1, lineBytes)));
    }
    void writeLine(const unsigned char *line) override
    {
        // The predictor works in place: the library gets a copy of the line.
        std::memcpy(m_line.data(), line, m_line.size());
        if (m_y >= m_height || TIFFWriteScanline(m_tif.get(), m_line.data(), m_y++, 0) < 0)
            fail(QStringLiteral("Не удалось записать изображение TIFF"), m_handle);
    }
    QByteArray finish() override
    {
        if (!TIFFWriteDirectory(m_tif.get()))
            fail(QStringLiteral("Не удалось записать изображение TIFF"), m_handle);
        m_tif.reset();
        if (!m_handle.error.empty())
            fail(QStringLiteral("Не удалось записать изображение TIFF"), m_handle);
        m_out.truncate(qsizetype(m_handle.size));
        return std::move(m_out);
    }

private:
    QByteArray m_out;
    Handle m_handle;
    TiffPtr m_tif;
    uint32_t m_height;
    uint32_t m_y = 0;
    std::vector<unsigned char> m_line;
};

// Everything else (palettes, YCbCr, separate planes, alpha, odd depths) through libtiff's RGBA
// reader, which needs four bytes a point besides the result.
constexpr qint64 kMaxRgbaPixels = 200LL * 1000 * 1000;
void readAsRgba(TIFF *tif, const Handle &handle, QImage &image)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    checkTiffSize(tif, handle.size);
    // Four bytes a point for the library and three for the result: a ceiling of its own.
    if (qint64(width) * height > kMaxRgbaPixels)
        throw Error(QStringLiteral("Изображения TIFF этого вида (палитра, YCbCr, отдельные плоскости цветов, "
                                   "прозрачность, CMYK) больше %1 мегапикселей не поддерживаются: в этом %2 × %3 точек")
                        .arg(kMaxRgbaPixels / 1000000)
                        .arg(width)
                        .arg(height));
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message))
        throw Error(QStringLiteral("Этот вид изображений TIFF не поддерживается: %1").arg(QString::fromLocal8Bit(message)));
    QImage rgba = allocateImage(width, height, QImage::Format_ARGB32);
    if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t *>(rgba.bits()), ORIENTATION_TOPLEFT, 0))
        fail(QStringLiteral("Ошибка в изображении TIFF"), handle);
    // libtiff gives R, G, B, A in memory order; QImage's ARGB32 is a native 0xAARRGGBB word.
    for (uint32_t y = 0; y < height; ++y) {
        auto *p = reinterpret_cast<uint32_t *>(rgba.scanLine(int(y)));
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = p[x];
            p[x] = qRgba(int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v)), int(TIFFGetA(v)));
        }
    }
    image = normalized(rgba);
}

} // namespace

QImage decodeTiff(QByteArrayView bytes)
{
    Handle handle;
    handle.data = reinterpret_cast<const unsigned char *>(bytes.data());
    handle.size = toff_t(bytes.size());
    TiffPtr tif = open(handle, "r");
    if (!tif)
        fail(QStringLiteral("Ошибка в изображении TIFF"), handle);
    QImage image;
    if (!readByLines(tif.get(), handle, image))
        readAsRgba(tif.get(), handle, image);
    return image;
}

QByteArray encodeTiff(const QImage &source, const CodecParams &params)
{
    const QImage image = normalized(source);
    return encodeByLines(image, *makeTiffWriter(image.width(), image.height(),
                                                image.format() == QImage::Format_Grayscale8, params));
}

std::unique_ptr<LineWriter> makeTiffWriter(int width, int height, bool grey, const CodecParams &params,
                                           qint64 maxBytes)
{
    return std::make_unique<TiffWriter>(width, height, grey, params, maxBytes);
}

std::unique_ptr<LineReader> openTiffLines(const QString &fileName)
{
    auto lines = std::make_unique<TiffFileLines>(fileName);
    try {
        if (!lines->open())
            return nullptr;
    } catch (const Error &e) {
        throw Error(unreadableFileMessage(fileName, e.message()));
    }
    return lines;
}

} // namespace images
