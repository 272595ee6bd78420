// TIFF through libtiff, read from and written to memory. The library reports failures through
// return codes and per-file handlers; the handler's message goes into our Error.
#include "images/ImageCodec.h"

#include "store/Error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

namespace images {
namespace {

struct Handle
{
    // Reading
    const unsigned char *data = nullptr;
    // Writing
    QByteArray *out = nullptr;
    toff_t size = 0;
    toff_t pos = 0;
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
    if (handle.error.empty())
        throw Error(what);
    throw Error(what + QStringLiteral(": ") + QString::fromLocal8Bit(handle.error.c_str()));
}

// Images in 8 or 16 bits per sample, grey or RGB, samples interleaved in strips: read line by
// line into the result, without a full-size intermediate.
bool readByLines(TIFF *tif, const Handle &handle, QImage &image)
{
    uint16_t bits = 0, samples = 0, photometric = 0, planar = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool rgb = photometric == PHOTOMETRIC_RGB && samples >= 3;
    if (TIFFIsTiled(tif) || (planar != PLANARCONFIG_CONTIG && samples > 1) || !(grey || rgb)
        || !(bits == 1 || bits == 8 || bits == 16) || (bits == 1 && !(grey && samples == 1)) || samples < 1)
        return false;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    image = allocateImage(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    std::vector<unsigned char> line(size_t(TIFFScanlineSize64(tif)) + 16);
    const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
    const int channels = grey ? 1 : 3;
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            fail(QStringLiteral("Ошибка в изображении TIFF"), handle);
        unsigned char *target = image.scanLine(int(y));
        if (bits == 1) {
            for (uint32_t x = 0; x < width; ++x) {
                const bool set = (line[x >> 3] >> (7 - (x & 7))) & 1;
                target[x] = set != invert ? 255 : 0;
            }
        } else if (bits == 8) {
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    target[size_t(x) * channels + c] = line[size_t(x) * samples + c];
        } else {
            const auto *wide = reinterpret_cast<const uint16_t *>(line.data());
            for (uint32_t x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    target[size_t(x) * channels + c] = (unsigned char)(wide[size_t(x) * samples + c] >> 8);
        }
        if (invert && bits != 1)
            for (uint32_t x = 0; x < width; ++x)
                target[x] = (unsigned char)(255 - target[x]);
    }
    return true;
}

// Everything else (palettes, YCbCr, tiles, separate planes, odd depths) through libtiff's RGBA
// reader, which needs four bytes a point.
void readAsRgba(TIFF *tif, const Handle &handle, QImage &image)
{
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    QImage rgba = allocateImage(width, height, QImage::Format_ARGB32);
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message))
        throw Error(QStringLiteral("Этот вид изображений TIFF не поддерживается: %1").arg(QString::fromLocal8Bit(message)));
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
    const bool grey = image.format() == QImage::Format_Grayscale8;
    QByteArray out;
    Handle handle;
    handle.out = &out;
    {
        TiffPtr tif = open(handle, "w");
        if (!tif)
            fail(QStringLiteral("Не удалось записать изображение TIFF"), handle);
        const uint32_t width = uint32_t(image.width()), height = uint32_t(image.height());
        const uint32_t lineBytes = width * (grey ? 1 : 3);
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(grey ? 1 : 3));
        TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, uint16_t(grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
        TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
        if (params.tiffLzwPredictor) {
            TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
            TIFFSetField(tif.get(), TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
        } else {
            TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
        }
        // Strips of about 256 KB: large enough for LZW to find its patterns.
        TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, std::max<uint32_t>(1, (256 * 1024) / std::max<uint32_t>(1, lineBytes)));
        std::vector<unsigned char> line(lineBytes);
        for (uint32_t y = 0; y < height; ++y) {
            // The predictor works in place: hand the library a copy of the line.
            std::memcpy(line.data(), image.constScanLine(int(y)), lineBytes);
            if (TIFFWriteScanline(tif.get(), line.data(), y, 0) < 0)
                fail(QStringLiteral("Не удалось записать изображение TIFF"), handle);
        }
        if (!TIFFWriteDirectory(tif.get()))
            fail(QStringLiteral("Не удалось записать изображение TIFF"), handle);
    }
    if (!handle.error.empty())
        fail(QStringLiteral("Не удалось записать изображение TIFF"), handle);
    out.truncate(qsizetype(handle.size));
    return out;
}

} // namespace images
