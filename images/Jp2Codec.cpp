// JPEG 2000 through OpenJPEG: the JP2 file format or a bare code stream on reading, always the
// JP2 file format on writing. The library reports failures through callbacks and return codes;
// the messages it sends are collected and put into our Error.
#include "images/ImageCodec.h"
#include "images/LineIo.h"

#include "store/Error.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QThread>

#include <openjpeg.h>

namespace images {
namespace {

struct Messages
{
    std::string text;
};

void collectError(const char *message, void *data)
{
    auto *messages = static_cast<Messages *>(data);
    try {
        if (!messages->text.empty())
            messages->text += ' ';
        messages->text += message;
        while (!messages->text.empty() && (messages->text.back() == '\n' || messages->text.back() == '\r'))
            messages->text.pop_back();
    } catch (...) {
    }
}

void ignoreMessage(const char *, void *) {}

struct CodecDeleter
{
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter
{
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter
{
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// ---- reading from memory

struct Source
{
    const unsigned char *data;
    OPJ_UINT64 size;
    OPJ_UINT64 pos;
};

OPJ_SIZE_T sourceRead(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    if (s->pos >= s->size)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T n = OPJ_SIZE_T(std::min<OPJ_UINT64>(count, s->size - s->pos));
    std::memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T sourceSkip(OPJ_OFF_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    const OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(OPJ_OFF_T(s->pos) + count, 0, OPJ_OFF_T(s->size));
    const OPJ_OFF_T moved = target - OPJ_OFF_T(s->pos);
    s->pos = OPJ_UINT64(target);
    return moved;
}

OPJ_BOOL sourceSeek(OPJ_OFF_T pos, void *user)
{
    auto *s = static_cast<Source *>(user);
    if (pos < 0 || OPJ_UINT64(pos) > s->size)
        return OPJ_FALSE;
    s->pos = OPJ_UINT64(pos);
    return OPJ_TRUE;
}

// ---- writing to memory

struct Sink
{
    QByteArray data;
    qsizetype pos = 0;
    qsizetype length = 0;
    qint64 limit = 0; // bytes the stream may take; 0 for no limit
    bool tooLarge = false;
    bool reserve(qsizetype end) noexcept
    {
        if (limit > 0 && end > limit) {
            tooLarge = true;
            return false;
        }
        try {
            if (end > data.size())
                data.resize(std::max(end, data.size() * 2));
            if (end > length) {
                if (pos > length)
                    std::memset(data.data() + length, 0, size_t(pos - length));
                length = end;
            }
            return true;
        } catch (...) {
            return false;
        }
    }
};

OPJ_SIZE_T sinkWrite(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (!s->reserve(s->pos + qsizetype(count)))
        return OPJ_SIZE_T(-1);
    std::memcpy(s->data.data() + s->pos, buffer, count);
    s->pos += qsizetype(count);
    return count;
}

OPJ_OFF_T sinkSkip(OPJ_OFF_T count, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (s->pos + count < 0)
        return -1;
    s->pos += qsizetype(count);
    return count;
}

OPJ_BOOL sinkSeek(OPJ_OFF_T pos, void *user)
{
    auto *s = static_cast<Sink *>(user);
    if (pos < 0)
        return OPJ_FALSE;
    s->pos = qsizetype(pos);
    return OPJ_TRUE;
}

[[noreturn]] void fail(const QString &what, const Messages &messages)
{
    if (messages.text.empty())
        throw Error(what);
    throw Error(what + QStringLiteral(": ") + QString::fromLocal8Bit(messages.text.c_str()));
}

// A sample scaled to 8 bits.
inline int to8(OPJ_INT32 value, int prec, OPJ_INT32 offset)
{
    qint64 v = qint64(value) + offset;
    if (prec != 8) {
        const qint64 top = (qint64(1) << prec) - 1;
        v = (v * 255 + top / 2) / top; // rounded, so 16-bit samples are not darkened
    }
    return int(std::clamp<qint64>(v, 0, 255));
}

// The code blocks are coded on every core; the call still returns only when the image is done.
int workerThreads() { return std::max(1, QThread::idealThreadCount()); }

// Tiles bound the encoder's working memory for very large images.
constexpr OPJ_UINT32 kTileSide = 2048;
constexpr qint64 kUntiledPixels = qint64(2048) * 2048;

// What a code stream's header claims.
struct Claim
{
    qint64 width = 0;
    qint64 height = 0;
    qint64 components = 0;
    qint64 samples = 0; // of all components, each on its own grid
    qint64 tiles = 0;   // 0 when not known
};

// The samples of a component subsampled by dx, dy on the reference grid from (x0, y0) to (x1, y1).
qint64 componentSamples(qint64 x0, qint64 y0, qint64 x1, qint64 y1, qint64 dx, qint64 dy)
{
    dx = std::max<qint64>(dx, 1), dy = std::max<qint64>(dy, 1);
    return ((x1 + dx - 1) / dx - (x0 + dx - 1) / dx) * ((y1 + dy - 1) / dy - (y0 + dy - 1) / dy);
}

quint32 be32(QByteArrayView b, qsizetype at)
{
    return quint32(uchar(b[at])) << 24 | quint32(uchar(b[at + 1])) << 16 | quint32(uchar(b[at + 2])) << 8
           | uchar(b[at + 3]);
}

// The image and tile size segment (SIZ) of the code stream, bare or in the JP2 file's code
// stream box, read from the bytes: OpenJPEG allocates for every tile and component of it
// while it reads the header. Nothing when the segment is not where it belongs or makes no
// sense; the library then refuses the file itself.
std::optional<Claim> sizeSegment(QByteArrayView bytes, ImageFileFormat format)
{
    qsizetype at = 0;
    if (format == ImageFileFormat::Jp2) {
        at = -1;
        for (qsizetype box = 0; box + 8 <= bytes.size();) {
            qint64 length = be32(bytes, box);
            qsizetype header = 8;
            if (length == 1 && box + 16 <= bytes.size()) {
                length = qint64(be32(bytes, box + 8)) << 32 | be32(bytes, box + 12);
                header = 16;
            }
            if (std::memcmp(bytes.data() + box + 4, "jp2c", 4) == 0) {
                at = box + header;
                break;
            }
            if (length < header || length > bytes.size() - box)
                break;
            box += qsizetype(length);
        }
    }
    // SOC, SIZ, Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz, XTOsiz, YTOsiz, Csiz, then
    // depth and subsampling of each component.
    if (at < 0 || at + 42 > bytes.size() || std::memcmp(bytes.data() + at, "\xFF\x4F\xFF\x51", 4) != 0)
        return std::nullopt;
    const qint64 x1 = be32(bytes, at + 8), y1 = be32(bytes, at + 12), x0 = be32(bytes, at + 16), y0 = be32(bytes, at + 20);
    const qint64 tileWidth = be32(bytes, at + 24), tileHeight = be32(bytes, at + 28);
    const qint64 tileX0 = be32(bytes, at + 32), tileY0 = be32(bytes, at + 36);
    if (x1 <= x0 || y1 <= y0 || tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0)
        return std::nullopt;
    Claim claim;
    claim.width = x1 - x0;
    claim.height = y1 - y0;
    claim.components = qint64(uchar(bytes[at + 40])) << 8 | uchar(bytes[at + 41]);
    const qint64 across = (x1 - tileX0 + tileWidth - 1) / tileWidth, down = (y1 - tileY0 + tileHeight - 1) / tileHeight;
    constexpr qint64 kCountless = qint64(1) << 40; // a count no file reaches, that cannot overflow below
    claim.tiles = across > kCountless / down ? kCountless : across * down;
    if (claim.width > kMaxPixels / claim.height)
        return claim; // beyond the ceiling whatever the samples
    for (qint64 c = 0; c < claim.components; ++c) {
        const qsizetype entry = at + 42 + 3 * qsizetype(c);
        if (entry + 3 > bytes.size())
            return std::nullopt;
        claim.samples += componentSamples(x0, y0, x1, y1, uchar(bytes[entry + 1]), uchar(bytes[entry + 2]));
    }
    return claim;
}

// The format has no tight bound (an empty code block costs a bit, whole tiles can be left
// out), so the bound is what real photographs need, with room to spare: coded at 1000:1, the
// densest carried 1096 samples a byte (bench_jp2bound), and the decoder holds about 8.5 bytes
// a sample. A file may claim twice that many samples, so no file makes the decoder hold more
// than about twice what such a photograph of its size needs. Refused beyond that: pictures
// of next to nothing, such as a large page of one flat colour (14,500 points a byte), which
// no scanner makes. Each tile and each of its components cost the library some kilobytes
// before any data is read; in the file a tile takes a tile-part header of 14 bytes and a
// packet of a byte at least for each component.
constexpr qint64 kSamplesPerByte = 2048;
constexpr qint64 kTilePartBytes = 14;

void checkClaim(const Claim &claim, qint64 fileBytes)
{
    checkClaimedSize(claim.width, claim.height, fileBytes, kSamplesPerByte, "JPEG 2000");
    if (claim.samples / kSamplesPerByte >= fileBytes)
        throw Error(QStringLiteral("Изображение JPEG 2000 повреждено: заголовок обещает %1 × %2 точек в %3 "
                                   "составляющих, а данных в файле всего %4 байт")
                        .arg(claim.width)
                        .arg(claim.height)
                        .arg(claim.components)
                        .arg(fileBytes));
    if (claim.tiles * (kTilePartBytes + claim.components) > fileBytes)
        throw Error(QStringLiteral("Изображение JPEG 2000 повреждено: заголовок делит его на %1 фрагментов по %2 "
                                   "составляющих, а данных в файле всего %3 байт")
                        .arg(claim.tiles)
                        .arg(claim.components)
                        .arg(fileBytes));
}

} // namespace

QImage decodeJpeg2000(QByteArrayView bytes)
{
    const ImageFileFormat format = detectFormat(bytes);
    if (format != ImageFileFormat::Jp2 && format != ImageFileFormat::J2k)
        throw Error(QStringLiteral("Это не изображение JPEG 2000"));
    if (const std::optional<Claim> claim = sizeSegment(bytes, format))
        checkClaim(*claim, bytes.size());
    Messages messages;
    CodecPtr codec(opj_create_decompress(format == ImageFileFormat::Jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        throw Error(QStringLiteral("Не удалось создать декодер JPEG 2000"));
    opj_set_error_handler(codec.get(), collectError, &messages);
    opj_set_warning_handler(codec.get(), ignoreMessage, nullptr);
    opj_set_info_handler(codec.get(), ignoreMessage, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        fail(QStringLiteral("Не удалось создать декодер JPEG 2000"), messages);
    opj_codec_set_threads(codec.get(), workerThreads());

    Source source{reinterpret_cast<const unsigned char *>(bytes.data()), OPJ_UINT64(bytes.size()), 0};
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        throw Error(QStringLiteral("Недостаточно памяти для чтения JPEG 2000"));
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), source.size);
    opj_stream_set_read_function(stream.get(), sourceRead);
    opj_stream_set_skip_function(stream.get(), sourceSkip);
    opj_stream_set_seek_function(stream.get(), sourceSeek);

    opj_image_t *raw = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &raw);
    ImagePtr decoded(raw);
    if (!headerRead || !decoded)
        fail(QStringLiteral("Ошибка в изображении JPEG 2000"), messages);
    // Once more as the library read it, for a header found where the bytes were not looked at.
    Claim claim;
    claim.width = qint64(decoded->x1) - decoded->x0;
    claim.height = qint64(decoded->y1) - decoded->y0;
    claim.components = decoded->numcomps;
    for (OPJ_UINT32 c = 0; c < decoded->numcomps; ++c)
        claim.samples += componentSamples(decoded->x0, decoded->y0, decoded->x1, decoded->y1, decoded->comps[c].dx,
                                          decoded->comps[c].dy);
    checkClaim(claim, bytes.size());
    const qint64 width = claim.width, height = claim.height;
    if (!opj_decode(codec.get(), stream.get(), decoded.get()) || !opj_end_decompress(codec.get(), stream.get()))
        fail(QStringLiteral("Ошибка в изображении JPEG 2000"), messages);

    const opj_image_t &img = *decoded;
    if (img.numcomps < 1 || !img.comps[0].data || img.x1 <= img.x0 || img.y1 <= img.y0)
        throw Error(QStringLiteral("Изображение JPEG 2000 не содержит точек"));
    const OPJ_UINT32 n = img.numcomps >= 3 ? 3 : 1;
    for (OPJ_UINT32 c = 0; c < n; ++c)
        if (!img.comps[c].data || img.comps[c].w == 0 || img.comps[c].h == 0 || img.comps[c].prec == 0
            || img.comps[c].prec > 31)
            throw Error(QStringLiteral("Изображение JPEG 2000 повреждено"));
    // The picture has the size the header gives; a subsampled component's last sample covers
    // what its grid leaves over at the edge.
    QImage image = allocateImage(width, height, n == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    const bool ycc = n == 3 && img.color_space == OPJ_CLRSPC_SYCC;
    for (int y = 0; y < image.height(); ++y) {
        unsigned char *line = image.scanLine(y);
        int values[3] = {0, 0, 0};
        for (int x = 0; x < image.width(); ++x) {
            for (OPJ_UINT32 c = 0; c < n; ++c) {
                const opj_image_comp_t &comp = img.comps[c];
                // The sample whose cell of the reference grid holds the point.
                const qint64 cx = std::clamp<qint64>((qint64(img.x0) + x) / comp.dx - comp.x0, 0, qint64(comp.w) - 1);
                const qint64 cy = std::clamp<qint64>((qint64(img.y0) + y) / comp.dy - comp.y0, 0, qint64(comp.h) - 1);
                const int prec = int(comp.prec);
                const OPJ_INT32 offset = comp.sgnd ? OPJ_INT32(1) << (prec - 1) : 0;
                values[c] = to8(comp.data[size_t(cy) * comp.w + cx], prec, offset);
            }
            if (ycc) {
                const double Y = values[0], cb = values[1] - 128.0, cr = values[2] - 128.0;
                line[3 * x] = (unsigned char)std::clamp(int(Y + 1.402 * cr + 0.5), 0, 255);
                line[3 * x + 1] = (unsigned char)std::clamp(int(Y - 0.344136 * cb - 0.714136 * cr + 0.5), 0, 255);
                line[3 * x + 2] = (unsigned char)std::clamp(int(Y + 1.772 * cb + 0.5), 0, 255);
            } else {
                for (OPJ_UINT32 c = 0; c < n; ++c)
                    line[n * x + c] = (unsigned char)values[c];
            }
        }
    }
    return image;
}

namespace {

// Lines are gathered into a band one tile high; each full band is cut into tiles and coded.
class Jp2Writer final : public LineWriter
{
public:
    Jp2Writer(int width, int height, bool grey, const CodecParams &params, int tileSide, qint64 maxBytes)
        : m_n(grey ? 1 : 3), m_width(OPJ_UINT32(width)), m_height(OPJ_UINT32(height))
    {
        m_sink.limit = maxBytes;
        const double ratio = params.jp2CompressionRatio();
        if (ratio <= 0)
            throw Error(QStringLiteral("Недопустимое качество JPEG 2000: %1").arg(params.jp2Rate));
        if (width < 1 || height < 1)
            throw Error(QStringLiteral("Недопустимый размер изображения: %1 × %2").arg(width).arg(height));
        const bool tiled = tileSide > 0 || qint64(width) * height > kUntiledPixels;
        const OPJ_UINT32 side = tileSide > 0 ? OPJ_UINT32(tileSide) : kTileSide;
        m_tileWidth = tiled ? std::min(m_width, side) : m_width;
        m_tileHeight = tiled ? std::min(m_height, side) : m_height;

        opj_cparameters_t parameters;
        opj_set_default_encoder_parameters(&parameters);
        parameters.tcp_numlayers = 1;
        parameters.tcp_rates[0] = float(ratio);
        parameters.cp_disto_alloc = 1;
        parameters.prog_order = OPJ_LRCP;
        parameters.irreversible = 1;
        parameters.tcp_mct = m_n == 3 ? 1 : 0;
        parameters.tile_size_on = OPJ_TRUE;
        parameters.cp_tdx = int(m_tileWidth);
        parameters.cp_tdy = int(m_tileHeight);
        // Each resolution level halves the tile; a tile must hold the smallest level.
        int levels = 1;
        while (levels < 6 && (std::min(m_tileWidth, m_tileHeight) >> levels) > 0)
            ++levels;
        parameters.numresolution = levels;

        opj_image_cmptparm_t components[3];
        std::memset(components, 0, sizeof components);
        for (OPJ_UINT32 c = 0; c < m_n; ++c) {
            components[c].dx = components[c].dy = 1;
            components[c].w = m_width;
            components[c].h = m_height;
            components[c].prec = 8;
            components[c].sgnd = 0;
        }
        m_image.reset(opj_image_tile_create(m_n, components, m_n == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
        if (!m_image)
            throw Error(QStringLiteral("Недостаточно памяти для записи JPEG 2000"));
        m_image->x0 = m_image->y0 = 0;
        m_image->x1 = m_width;
        m_image->y1 = m_height;

        m_codec.reset(opj_create_compress(OPJ_CODEC_JP2));
        if (!m_codec)
            throw Error(QStringLiteral("Не удалось создать кодер JPEG 2000"));
        opj_set_error_handler(m_codec.get(), collectError, &m_messages);
        opj_set_warning_handler(m_codec.get(), ignoreMessage, nullptr);
        opj_set_info_handler(m_codec.get(), ignoreMessage, nullptr);
        if (!opj_setup_encoder(m_codec.get(), &parameters, m_image.get()))
            fail(QStringLiteral("Не удалось записать изображение JPEG 2000"), m_messages);
        opj_codec_set_threads(m_codec.get(), workerThreads());

        m_stream.reset(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
        if (!m_stream)
            throw Error(QStringLiteral("Недостаточно памяти для записи JPEG 2000"));
        opj_stream_set_user_data(m_stream.get(), &m_sink, nullptr);
        opj_stream_set_write_function(m_stream.get(), sinkWrite);
        opj_stream_set_skip_function(m_stream.get(), sinkSkip);
        opj_stream_set_seek_function(m_stream.get(), sinkSeek);
        if (!opj_start_compress(m_codec.get(), m_image.get(), m_stream.get()))
            fail(QStringLiteral("Не удалось записать изображение JPEG 2000"), m_messages);
        m_band.resize(size_t(m_width) * m_n * m_tileHeight);
        m_tile.resize(size_t(m_tileWidth) * m_tileHeight * m_n);
    }

    void writeLine(const unsigned char *line) override
    {
        if (m_y >= m_height)
            throw Error(QStringLiteral("Лишняя строка изображения JPEG 2000"));
        const size_t lineBytes = size_t(m_width) * m_n;
        std::memcpy(m_band.data() + size_t(m_y - m_bandTop) * lineBytes, line, lineBytes);
        ++m_y;
        if (m_y - m_bandTop == m_tileHeight || m_y == m_height)
            writeBand();
    }

    QByteArray finish() override
    {
        if (m_y != m_height)
            throw Error(QStringLiteral("Изображение JPEG 2000 записано не полностью"));
        if (!opj_end_compress(m_codec.get(), m_stream.get()))
            failWriting();
        m_stream.reset();
        m_sink.data.truncate(m_sink.length);
        return std::move(m_sink.data);
    }

private:
    [[noreturn]] void failWriting() const
    {
        if (m_sink.tooLarge)
            throw OutputTooLarge(m_sink.limit);
        fail(QStringLiteral("Не удалось записать изображение JPEG 2000"), m_messages);
    }

    // The band's tiles in raster order, each one's samples one component after another.
    void writeBand()
    {
        const OPJ_UINT32 h = m_y - m_bandTop;
        const OPJ_UINT32 tilesAcross = (m_width + m_tileWidth - 1) / m_tileWidth;
        const OPJ_UINT32 bandIndex = m_bandTop / m_tileHeight;
        const size_t lineBytes = size_t(m_width) * m_n;
        for (OPJ_UINT32 tx = 0; tx < tilesAcross; ++tx) {
            const OPJ_UINT32 x0 = tx * m_tileWidth;
            const OPJ_UINT32 w = std::min(m_tileWidth, m_width - x0);
            const size_t plane = size_t(w) * h;
            for (OPJ_UINT32 y = 0; y < h; ++y) {
                const unsigned char *line = m_band.data() + size_t(y) * lineBytes + size_t(x0) * m_n;
                if (m_n == 1) {
                    std::memcpy(m_tile.data() + size_t(y) * w, line, w);
                    continue;
                }
                OPJ_BYTE *r = m_tile.data() + size_t(y) * w;
                OPJ_BYTE *g = r + plane;
                OPJ_BYTE *b = g + plane;
                for (OPJ_UINT32 x = 0; x < w; ++x) {
                    r[x] = line[3 * x];
                    g[x] = line[3 * x + 1];
                    b[x] = line[3 * x + 2];
                }
            }
            if (!opj_write_tile(m_codec.get(), bandIndex * tilesAcross + tx, m_tile.data(), OPJ_UINT32(plane * m_n),
                                m_stream.get()))
                failWriting();
        }
        m_bandTop = m_y;
    }

    OPJ_UINT32 m_n;
    OPJ_UINT32 m_width, m_height;
    OPJ_UINT32 m_tileWidth = 0, m_tileHeight = 0;
    OPJ_UINT32 m_y = 0, m_bandTop = 0;
    Messages m_messages;
    Sink m_sink;
    ImagePtr m_image;
    CodecPtr m_codec;
    StreamPtr m_stream; // before the codec and the sink are gone
    std::vector<OPJ_BYTE> m_band;
    std::vector<OPJ_BYTE> m_tile;
};

} // namespace

std::unique_ptr<LineWriter> makeJp2Writer(int width, int height, bool grey, const CodecParams &params, int tileSide,
                                          qint64 maxBytes)
{
    return std::make_unique<Jp2Writer>(width, height, grey, params, tileSide, maxBytes);
}

QByteArray encodeJp2(const QImage &source, const CodecParams &params, int tileSide)
{
    const QImage image = normalized(source);
    return encodeByLines(image, *makeJp2Writer(image.width(), image.height(),
                                               image.format() == QImage::Format_Grayscale8, params, tileSide));
}

} // namespace images
