/*
 * Decodes an in-memory JPEG with libjpeg alone, forcing RGB output, into a buffer of width × 3
 * bytes per row; scanlines are read one at a time straight to their row's offset, so no second
 * copy of the picture is made.
 */
#include "PlainJpeg.h"

#include <cstdio>

#include <jpeglib.h>

namespace benchenv {

void plainDecodeJpeg(const QByteArray &bytes, std::vector<unsigned char> &pixels)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const size_t stride = size_t(info.output_width) * 3;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

} // namespace benchenv
