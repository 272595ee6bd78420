/*
 * Finds a JPEG's EXIF orientation value (1 to 8) and turns a picture upright by it.
 * jpegOrientation walks the marker segments before the first scan to an APP1 segment starting with
 * the Exif signature, and exifOrientation reads the TIFF header and first IFD inside it through
 * Reader, in the byte order the header names. Any malformed, missing or out-of-range data yields
 * 1, which applyOrientation leaves unchanged. For values 5 to 8, orientedSize swaps width and
 * height, and applyOrientation copies every point to its upright place.
 */
#include "images/Orientation.h"

#include "images/ImageCodec.h"

#include <cstring>

namespace images {
namespace {

struct Reader
{
    QByteArrayView bytes;
    bool little = false;

    // Written as at <= size - n so that a large offset cannot overflow at + n; with size 10, at 8
    // and n 4 the test is 8 <= 6, false.
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at <= bytes.size() - n; }
    // Does no bounds check of its own, so callers test has() first.
    quint32 u16(qsizetype at) const
    {
        const auto b = [this](qsizetype i) { return quint32(uchar(bytes[i])); };
        return little ? b(at) | b(at + 1) << 8 : b(at) << 8 | b(at + 1);
    }
    quint32 u32(qsizetype at) const
    {
        // Little-endian bytes 01 02 03 04 give 0x04030201.
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    }
};

} // namespace

int exifOrientation(QByteArrayView app1)
{
    if (app1.size() < 6 || std::memcmp(app1.data(), "Exif\0\0", 6) != 0)
        return 1;
    Reader r{app1.sliced(6)};
    if (!r.has(0, 8))
        return 1;
    if (std::memcmp(r.bytes.data(), "II*\0", 4) == 0)
        r.little = true;
    else if (std::memcmp(r.bytes.data(), "MM\0*", 4) != 0)
        return 1;
    // The offset counts from the start of the TIFF header, just after the six signature bytes.
    const qsizetype ifd = qsizetype(r.u32(4));
    if (!r.has(ifd, 2))
        return 1;
    const quint32 count = r.u16(ifd);
    for (quint32 i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the 2-byte count, so entry 3 starts at ifd + 38.
        const qsizetype entry = ifd + 2 + 12 * qsizetype(i);
        if (!r.has(entry, 12))
            return 1;
        // The first matching entry decides; a wrong type or count there ends the search with 1.
        if (r.u16(entry) != 0x0112)
            continue;
        // SHORT, one value, held in the entry itself.
        if (r.u16(entry + 2) != 3 || r.u32(entry + 4) != 1)
            return 1;
        const quint32 value = r.u16(entry + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

int jpegOrientation(QByteArrayView jpeg)
{
    // The segments before the first scan; the EXIF segment is among the first of them.
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return 1;
    qsizetype pos = 2;
    // Keeps the marker and its 2-byte length within the data.
    while (pos + 4 <= jpeg.size()) {
        if (uchar(jpeg[pos]) != 0xFF)
            return 1;
        const int marker = uchar(jpeg[pos + 1]);
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return 1;
        // The length counts its own two bytes but not the marker, so a length of 16 at pos 2 puts
        // the next segment at 20.
        const qsizetype length = (qsizetype(uchar(jpeg[pos + 2])) << 8) | uchar(jpeg[pos + 3]);
        if (length < 2 || pos + 2 + length > jpeg.size())
            return 1;
        if (marker == 0xE1) {
            const QByteArrayView payload = jpeg.sliced(pos + 4, length - 2);
            if (payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0)
                return exifOrientation(payload);
        }
        pos += 2 + length;
    }
    return 1;
}

QSize orientedSize(QSize size, int orientation)
{
    return orientation >= 5 && orientation <= 8 ? size.transposed() : size;
}

QImage applyOrientation(const QImage &source, int orientation)
{
    if (orientation < 2 || orientation > 8 || source.isNull())
        return source;
    const QImage in = normalized(source);
    // Any format other than grey is taken as 3 bytes a point.
    const int bpp = in.format() == QImage::Format_Grayscale8 ? 1 : 3;
    const int w = in.width();
    const int h = in.height();
    const QSize size = orientedSize(in.size(), orientation);
    QImage out = allocateImage(size.width(), size.height(), in.format());
    uchar *bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    // Where the point (x, y) of the stored picture lands in the upright one.
    for (int y = 0; y < h; ++y) {
        const uchar *line = in.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            int ox = x, oy = y;
            switch (orientation) {
            case 2: ox = w - 1 - x; break;
            case 3: ox = w - 1 - x; oy = h - 1 - y; break;
            case 4: oy = h - 1 - y; break;
            case 5: ox = y; oy = x; break;
            // With w 4 and h 2, the point (0, 0) lands at (1, 0), the right end of the first
            // upright row.
            case 6: ox = h - 1 - y; oy = x; break;
            case 7: ox = h - 1 - y; oy = w - 1 - x; break;
            case 8: ox = y; oy = w - 1 - x; break;
            default: break;
            }
            std::memcpy(bits + qsizetype(oy) * stride + qsizetype(ox) * bpp, line + qsizetype(x) * bpp, size_t(bpp));
        }
    }
    return out;
}

} // namespace images
