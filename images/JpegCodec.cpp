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

namespace images {
namespace {

struct ErrorManager
{
    jpeg_error_mgr pub; // first: the library sees only this part
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (a stream cut short, a stray marker) do not stop the decoder.
void ignoreMessage(j_common_ptr, int) {}

void setUpErrors(ErrorManager &errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = errorExit;
    errors.pub.emit_message = ignoreMessage;
    errors.message[0] = '\0';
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
    bool created = false;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&info);
        std::free(buffer);
    }
};

[[noreturn]] void fail(const char *what, const ErrorManager &errors)
{
    throw Error(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromLocal8Bit(errors.message)));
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

bool startCompress(Compressor &c, int width, int height, bool grey, const CodecParams &params)
{
    setUpErrors(c.errors);
    c.info.err = &c.errors.pub;
    if (setjmp(c.errors.jump))
        return false;
    jpeg_create_compress(&c.info);
    c.created = true;
    jpeg_mem_dest(&c.info, &c.buffer, &c.size);
    c.info.image_width = JDIMENSION(width);
    c.info.image_height = JDIMENSION(height);
    c.info.input_components = grey ? 1 : 3;
    c.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c.info); // YCbCr for colour, baseline sequential
    jpeg_set_quality(&c.info, params.jpegQuality, TRUE);
    c.info.optimize_coding = params.jpegOptimizeHuffman ? TRUE : FALSE;
    if (!grey && params.jpegSubsample422) {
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

class JpegWriter final : public LineWriter
{
public:
    JpegWriter(int width, int height, bool grey, const CodecParams &params)
    {
        if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
            throw Error(QStringLiteral("Изображение %1 × %2 слишком велико для формата JPEG (не более %3 точек по стороне)")
                            .arg(width)
                            .arg(height)
                            .arg(JPEG_MAX_DIMENSION));
        if (!startCompress(m_c, width, height, grey, params))
            fail("Не удалось записать изображение JPEG", m_c.errors);
    }
    void writeLine(const unsigned char *line) override
    {
        if (!compressLine(m_c, line))
            fail("Не удалось записать изображение JPEG", m_c.errors);
    }
    QByteArray finish() override
    {
        if (!finishCompress(m_c))
            fail("Не удалось записать изображение JPEG", m_c.errors);
        return QByteArray(reinterpret_cast<const char *>(m_c.buffer), qsizetype(m_c.size));
    }

private:
    Compressor m_c;
};

} // namespace

JpegHeader readJpegHeader(QByteArrayView bytes)
{
    Decompressor d;
    if (!readHeader(d, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size()))
        fail("Ошибка в изображении JPEG", d.errors);
    return {int(d.info.image_width), int(d.info.image_height), d.info.num_components};
}

QImage decodeJpeg(QByteArrayView bytes, QSize atLeast)
{
    if (bytes.isEmpty())
        throw Error(QStringLiteral("Изображение JPEG пусто"));
    Decompressor d;
    if (!readHeader(d, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size()))
        fail("Ошибка в изображении JPEG", d.errors);
    if (!startDecompress(d, atLeast.width(), atLeast.height()))
        fail("Ошибка в изображении JPEG", d.errors);
    const bool grey = d.info.out_color_space == JCS_GRAYSCALE;
    QImage image = allocateImage(d.info.output_width, d.info.output_height,
                                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    std::vector<unsigned char> cmyk;
    if (d.info.out_color_space == JCS_CMYK)
        cmyk.resize(size_t(d.info.output_width) * 4);
    if (!readLines(d, image.bits(), image.bytesPerLine(), cmyk.empty() ? nullptr : cmyk.data(),
                   d.info.saw_Adobe_marker))
        fail("Ошибка в изображении JPEG", d.errors);
    return image;
}

std::unique_ptr<LineWriter> makeJpegWriter(int width, int height, bool grey, const CodecParams &params)
{
    return std::make_unique<JpegWriter>(width, height, grey, params);
}

QByteArray encodeJpeg(const QImage &source, const CodecParams &params)
{
    const QImage image = normalized(source);
    return encodeByLines(image, *makeJpegWriter(image.width(), image.height(),
                                                image.format() == QImage::Format_Grayscale8, params));
}

} // namespace images
