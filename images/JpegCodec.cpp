// JPEG through libjpeg(-turbo). The library reports errors by longjmp: every call into it runs
// inside a small function that holds no C++ objects, so the jump skips no destructor; the
// error's text becomes our Error once the jump has landed.
#include "images/ImageCodec.h"
#include "images/LineIo.h"

#include "store/Error.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace images {
namespace {

struct ErrorManager
{
    jpeg_error_mgr pub; // first: the library sees only this part
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool damaged = false;   // the coded data is cut short or corrupt
    bool tooLarge = false;  // the encoder's output passed its limit
};

void errorExit(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// The warnings that mean the picture's coded data is missing or corrupt: the decoder would go
// on and fill the rest with grey. They stop decoding like an error. Others (extraneous bytes
// before a marker, odd scan parameters or progression, an unknown JFIF revision or Adobe
// transform code) come from writers that bend the rules; the picture is still whole.
bool isDamage(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0 || !isDamage(info->err->msg_code))
        return;
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    errors->damaged = true;
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void setUpErrors(ErrorManager &errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.pub.emit_message = emitMessage;
    errors.message[0] = '\0';
    errors.damaged = false;
    errors.tooLarge = false;
}

// The encoder's output, gathered in pieces; past `limit` bytes (when above 0) it stops.
struct Destination
{
    jpeg_destination_mgr pub; // first: the library sees only this part
    QByteArray *out = nullptr;
    qint64 limit = 0;
    bool *tooLarge = nullptr;
    unsigned char piece[64 * 1024];
};

void initDestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<Destination *>(info->dest);
    d->pub.next_output_byte = d->piece;
    d->pub.free_in_buffer = sizeof d->piece;
}

// Appends a piece; false when the output is too large or memory is short.
bool appendPiece(Destination &d, size_t count)
{
    if (d.limit > 0 && d.out->size() + qint64(count) > d.limit) {
        *d.tooLarge = true;
        return false;
    }
    try {
        d.out->append(reinterpret_cast<const char *>(d.piece), qsizetype(count));
    } catch (...) {
        return false;
    }
    return true;
}

boolean emptyDestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<Destination *>(info->dest);
    if (!appendPiece(*d, sizeof d->piece))
        ERREXIT(info, JERR_FILE_WRITE);
    d->pub.next_output_byte = d->piece;
    d->pub.free_in_buffer = sizeof d->piece;
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    auto *d = reinterpret_cast<Destination *>(info->dest);
    if (!appendPiece(*d, sizeof d->piece - d->pub.free_in_buffer))
        ERREXIT(info, JERR_FILE_WRITE);
}

struct Decompressor
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

struct Compressor
{
    jpeg_compress_struct info{};
    ErrorManager errors{};
    Destination destination{};
    QByteArray out;
    bool created = false;
    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&info);
    }
};

[[noreturn]] void fail(const char *what, const ErrorManager &errors)
{
    throw Error(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(errors.message)));
}

[[noreturn]] void failDecoding(const ErrorManager &errors)
{
    if (errors.damaged)
        throw Error(QStringLiteral("Изображение JPEG повреждено: %1 (%2)")
                        .arg(errors.pub.msg_code == JWRN_JPEG_EOF ? QStringLiteral("данные обрываются раньше конца")
                                                                  : QStringLiteral("испорчены сжатые данные"),
                             QString::fromLocal8Bit(errors.message)));
    fail("Ошибка в изображении JPEG", errors);
}

// ---- calls into the library; nothing here has a destructor

bool readHeader(Decompressor &d, const unsigned char *data, unsigned long size)
{
    setUpErrors(d.errors);
    d.info.err = &d.errors.pub;
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, data, size);
    jpeg_read_header(&d.info, TRUE);
    return true;
}

bool startDecompress(Decompressor &d, int minWidth, int minHeight)
{
    if (setjmp(d.errors.jump))
        return false;
    switch (d.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d.info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.info.out_color_space = JCS_CMYK;
        break;
    default:
        d.info.out_color_space = JCS_RGB;
        break;
    }
    d.info.dct_method = JDCT_ISLOW;
    d.info.scale_denom = 8;
    d.info.scale_num = 8;
    if (minWidth > 0 && minHeight > 0) {
        for (unsigned num = 1; num <= 8; ++num) {
            d.info.scale_num = num;
            jpeg_calc_output_dimensions(&d.info);
            if (d.info.output_width >= unsigned(minWidth) && d.info.output_height >= unsigned(minHeight))
                break;
        }
    }
    jpeg_start_decompress(&d.info);
    return true;
}

// Reads every line into the image rows; CMYK lines go through the scratch row first.
bool readLines(Decompressor &d, unsigned char *bits, std::ptrdiff_t stride, unsigned char *cmykRow, bool adobe)
{
    if (setjmp(d.errors.jump))
        return false;
    const unsigned width = d.info.output_width;
    while (d.info.output_scanline < d.info.output_height) {
        unsigned char *target = bits + std::ptrdiff_t(d.info.output_scanline) * stride;
        JSAMPROW row = cmykRow ? cmykRow : target;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1)
            break;
        if (cmykRow) {
            for (unsigned x = 0; x < width; ++x) {
                unsigned c = cmykRow[4 * x], m = cmykRow[4 * x + 1], y = cmykRow[4 * x + 2], k = cmykRow[4 * x + 3];
                if (!adobe) {
                    c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                }
                target[3 * x] = (unsigned char)((c * k + 127) / 255);
                target[3 * x + 1] = (unsigned char)((m * k + 127) / 255);
                target[3 * x + 2] = (unsigned char)((y * k + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

bool startCompress(Compressor &c, int width, int height, bool optimize, const CodecParams &params, qint64 maxBytes)
{
    setUpErrors(c.errors);
    c.info.err = &c.errors.pub;
    if (setjmp(c.errors.jump))
        return false;
    jpeg_create_compress(&c.info);
    c.created = true;
    c.destination.pub.init_destination = initDestination;
    c.destination.pub.empty_output_buffer = emptyDestination;
    c.destination.pub.term_destination = termDestination;
    c.destination.out = &c.out;
    c.destination.limit = maxBytes;
    c.destination.tooLarge = &c.errors.tooLarge;
    c.info.dest = &c.destination.pub;
    c.info.image_width = JDIMENSION(width);
    c.info.image_height = JDIMENSION(height);
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info); // YCbCr colour, baseline sequential
    jpeg_set_quality(&c.info, params.jpegQuality, TRUE);
    c.info.optimize_coding = optimize ? TRUE : FALSE;
    if (params.jpegSubsample422) {
        c.info.comp_info[0].h_samp_factor = 2;
        c.info.comp_info[0].v_samp_factor = 1;
        for (int i = 1; i < 3; ++i) {
            c.info.comp_info[i].h_samp_factor = 1;
            c.info.comp_info[i].v_samp_factor = 1;
        }
    }
    c.info.dct_method = JDCT_ISLOW;
    c.info.smoothing_factor = 0;
    jpeg_start_compress(&c.info, TRUE);
    return true;
}

bool compressLine(Compressor &c, const unsigned char *line)
{
    if (setjmp(c.errors.jump))
        return false;
    JSAMPROW row = const_cast<unsigned char *>(line);
    jpeg_write_scanlines(&c.info, &row, 1);
    return true;
}

bool finishCompress(Compressor &c)
{
    if (setjmp(c.errors.jump))
        return false;
    jpeg_finish_compress(&c.info);
    return true;
}

// Lines go to the library as they come. Optimised Huffman tables need the whole picture's DCT
// coefficients in memory (about 4 bytes a point at 4:2:2) before the first byte is written;
// above the memory budget the standard tables are used instead, and the picture streams
// through in one pass with a few lines of memory.
class JpegWriter final : public LineWriter
{
public:
    JpegWriter(int width, int height, bool grey, const CodecParams &params, qint64 maxBytes, qint64 memoryBudget)
        : m_grey(grey)
    {
        if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
            throw Error(QStringLiteral("Изображение %1 × %2 слишком велико для формата JPEG (не более %3 точек по стороне)")
                            .arg(width)
                            .arg(height)
                            .arg(JPEG_MAX_DIMENSION));
        const bool optimize = params.jpegOptimizeHuffman && jpegCoefficientBytes(width, height) <= memoryBudget;
        if (grey)
            m_rgb.resize(size_t(width) * 3);
        if (!startCompress(m_c, width, height, optimize, params, maxBytes))
            failWriting();
    }
    void writeLine(const unsigned char *line) override
    {
        if (m_grey) {
            // Grey goes in as RGB, so that it is coded in YCbCr like every other picture.
            const size_t width = m_rgb.size() / 3;
            for (size_t x = 0; x < width; ++x)
                m_rgb[3 * x] = m_rgb[3 * x + 1] = m_rgb[3 * x + 2] = line[x];
            line = m_rgb.data();
        }
        if (!compressLine(m_c, line))
            failWriting();
    }
    QByteArray finish() override
    {
        if (!finishCompress(m_c))
            failWriting();
        return std::move(m_c.out);
    }

private:
    [[noreturn]] void failWriting() const
    {
        if (m_c.errors.tooLarge)
            throw OutputTooLarge(m_c.destination.limit);
        fail("Не удалось записать изображение JPEG", m_c.errors);
    }

    Compressor m_c;
    bool m_grey;
    std::vector<unsigned char> m_rgb;
};

} // namespace

JpegHeader readJpegHeader(QByteArrayView bytes)
{
    Decompressor d;
    if (!readHeader(d, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size()))
        failDecoding(d.errors);
    return {int(d.info.image_width), int(d.info.image_height), d.info.num_components};
}

qint64 jpegCoefficientBytes(qint64 width, qint64 height)
{
    // Luma: 64 two-byte coefficients per 8 x 8 block; each chroma component half of that.
    const qint64 blocksAcross = (width + 15) / 16 * 2;
    const qint64 blocksDown = (height + 7) / 8;
    return blocksAcross * blocksDown * 128 * 2;
}

QImage decodeJpeg(QByteArrayView bytes, QSize atLeast)
{
    if (bytes.isEmpty())
        throw Error(QStringLiteral("Изображение JPEG пусто"));
    Decompressor d;
    if (!readHeader(d, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size()))
        failDecoding(d.errors);
    // Every 8 x 8 block of a scan takes at least one bit, whatever the tables.
    checkClaimedSize(d.info.image_width, d.info.image_height, bytes.size(), 64 * 8, "JPEG");
    if (!startDecompress(d, atLeast.width(), atLeast.height()))
        failDecoding(d.errors);
    const bool grey = d.info.out_color_space == JCS_GRAYSCALE;
    QImage image = allocateImage(d.info.output_width, d.info.output_height,
                                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    std::vector<unsigned char> cmyk;
    if (d.info.out_color_space == JCS_CMYK)
        cmyk.resize(size_t(d.info.output_width) * 4);
    if (!readLines(d, image.bits(), image.bytesPerLine(), cmyk.empty() ? nullptr : cmyk.data(),
                   d.info.saw_Adobe_marker))
        failDecoding(d.errors);
    return image;
}

std::unique_ptr<LineWriter> makeJpegWriter(int width, int height, bool grey, const CodecParams &params,
                                           qint64 maxBytes, qint64 memoryBudget)
{
    return std::make_unique<JpegWriter>(width, height, grey, params, maxBytes, memoryBudget);
}

QByteArray encodeJpeg(const QImage &source, const CodecParams &params)
{
    const QImage image = normalized(source);
    return encodeByLines(image, *makeJpegWriter(image.width(), image.height(),
                                                image.format() == QImage::Format_Grayscale8, params));
}

} // namespace images
