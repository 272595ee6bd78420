/*
 * Builds a synthetic test picture and reads back, straight from encoded bytes, the details tests
 * check. Those details are the JPEG frame sampling, Huffman code-length counts, component-0
 * quantisation values and scan count; the first TIFF directory's tags; and the JPEG 2000
 * signature, brand, code-stream size and coding-style values. The byte readers share the
 * big-endian helpers be16 and be32. psnr scores how close a decoded picture is to its source.
 * writeFile throws on any failure, while readFile returns an empty array.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

// Test images and readers of the bits of a file that the tests check: JPEG markers, TIFF tags
// and JPEG 2000 boxes, read straight from the bytes.
namespace fixtures {

// A gradient with a checkerboard in blue: smooth areas and sharp edges alike.
inline QImage testImage(int width, int height, bool grey = false)
{
    QImage image(width, height, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The max(1, …) keeps a one-pixel-wide image from dividing by zero; for width 640, x
            // 639 gives 255.
            const int r = x * 255 / std::max(1, width - 1);
            const int g = y * 255 / std::max(1, height - 1);
            // Alternating 16-pixel squares: x 20, y 0 gives 1 + 0, odd, so 200.
            const int b = ((x / 16 + y / 16) % 2) ? 200 : 40;
            if (grey)
                line[x] = uchar((r + g + b) / 3);
            else {
                line[3 * x] = uchar(r);
                line[3 * x + 1] = uchar(g);
                line[3 * x + 2] = uchar(b);
            }
        }
    }
    return image;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline int be16(const QByteArray &b, qsizetype at) { return (uchar(b[at]) << 8) | uchar(b[at + 1]); }
inline quint32 be32(const QByteArray &b, qsizetype at) { return quint32(be16(b, at)) << 16 | quint32(be16(b, at + 2)); }

struct HuffmanTable
{
    int classAndId = 0; // high nibble 0 DC / 1 AC, low nibble the table number
    std::vector<int> counts; // 16 code-length counts
};

struct JpegMarkers
{
    std::vector<int> frameMarkers; // SOFn markers (0xC0 baseline, 0xC2 progressive, ...)
    std::vector<std::pair<int, int>> sampling; // (h, v) per component
    std::vector<HuffmanTable> huffman;
    std::vector<int> luminanceQuant; // 64 values in zig-zag order
    // One per SOS segment, so a progressive file counts more than one.
    int scans = 0;
};

// The markers up to the end of the image (entropy-coded data skipped).
inline JpegMarkers readJpegMarkers(const QByteArray &b)
{
    JpegMarkers m;
    // Starts after the two-byte SOI marker.
    qsizetype pos = 2;
    while (pos + 4 <= b.size()) {
        if (uchar(b[pos]) != 0xFF) {
            ++pos;
            continue;
        }
        const int marker = uchar(b[pos + 1]);
        // A fill 0xFF advances one byte so the following 0xFF is examined again; stuffed zeros,
        // RSTn and TEM carry no length and advance two.
        if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9)
            break;
        // The length counts its own two bytes but not the marker, which is why segments end at pos
        // + 2 + length.
        const int length = be16(b, pos + 2);
        const qsizetype data = pos + 4;
        // SOF markers are C0–CF without DHT (C4), JPG (C8) and DAC (CC); the component count
        // follows precision, height and width, and each component takes 3 bytes: id, HV, table.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            m.frameMarkers.push_back(marker);
            const int components = uchar(b[data + 5]);
            for (int c = 0; c < components; ++c) {
                const int hv = uchar(b[data + 6 + 3 * c + 1]);
                m.sampling.emplace_back(hv >> 4, hv & 15);
            }
        } else if (marker == 0xC4) {
            qsizetype p = data;
            while (p < pos + 2 + length) {
                HuffmanTable t;
                t.classAndId = uchar(b[p]);
                int total = 0;
                for (int i = 0; i < 16; ++i) {
                    t.counts.push_back(uchar(b[p + 1 + i]));
                    total += t.counts.back();
                }
                m.huffman.push_back(t);
                // One class byte, 16 counts, then the symbols; the standard DC counts sum to 12,
                // so such a table takes 29 bytes.
                p += 17 + total;
            }
        } else if (marker == 0xDB) {
            qsizetype p = data;
            while (p < pos + 2 + length) {
                const int pqTq = uchar(b[p]);
                // A precision nibble of 1 means 16-bit entries, so the table takes 128 bytes
                // instead of 64.
                const bool wide = pqTq >> 4;
                if ((pqTq & 15) == 0)
                    for (int i = 0; i < 64; ++i)
                        m.luminanceQuant.push_back(wide ? be16(b, p + 1 + 2 * i) : uchar(b[p + 1 + i]));
                p += 1 + 64 * (wide ? 2 : 1);
            }
        } else if (marker == 0xDA) {
            ++m.scans;
            // Skip the entropy-coded data to the next marker.
            pos = pos + 2 + length;
            // Stops only at 0xFF followed by a byte that is neither a stuffed zero nor RSTn, that
            // is at the next real marker.
            while (pos + 1 < b.size() && !(uchar(b[pos]) == 0xFF && uchar(b[pos + 1]) != 0x00
                                          && !(uchar(b[pos + 1]) >= 0xD0 && uchar(b[pos + 1]) <= 0xD7)))
                ++pos;
            continue;
        }
        pos += 2 + length;
    }
    return m;
}

// The first directory's tags with their first value (SHORT or LONG).
inline QMap<int, quint32> readTiffTags(const QByteArray &b)
{
    QMap<int, quint32> tags;
    // "II" marks little-endian; anything else is read big-endian.
    const bool little = b.startsWith("II");
    auto u16 = [&](qsizetype at) {
        return little ? quint32(uchar(b[at]) | uchar(b[at + 1]) << 8) : quint32(be16(b, at));
    };
    auto u32 = [&](qsizetype at) { return little ? u16(at) | u16(at + 2) << 16 : be32(b, at); };
    const qsizetype ifd = u32(4);
    const int count = int(u16(ifd));
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const int tag = int(u16(entry));
        const int type = int(u16(entry + 2));
        // Type 3 (SHORT) is read from the first two bytes of the value field, and every other type
        // is read as 32 bits.
        tags[tag] = type == 3 ? u16(entry + 8) : u32(entry + 8);
    }
    return tags;
}

struct Jp2Layout
{
    bool signature = false;
    QByteArray brand;
    bool codestreamBox = false;
    int progression = -1; // 0 LRCP
    int layers = -1;
    // The box length less its 8-byte header.
    qsizetype codestreamSize = 0;
};

inline Jp2Layout readJp2Layout(const QByteArray &b)
{
    Jp2Layout l;
    // The explicit size 12 is needed because the signature starts with zero bytes.
    l.signature = b.startsWith(QByteArray("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12));
    qsizetype pos = 0;
    while (pos + 8 <= b.size()) {
        qsizetype length = be32(b, pos);
        const QByteArray type = b.mid(pos + 4, 4);
        // A box length of 0 means the box runs to the end of the file.
        if (length == 0)
            length = b.size() - pos;
        if (type == "ftyp")
            l.brand = b.mid(pos + 8, 4);
        if (type == "jp2c") {
            l.codestreamBox = true;
            l.codestreamSize = length - 8;
            qsizetype p = pos + 8 + 2; // after SOC
            while (p + 4 <= b.size()) {
                const int marker = be16(b, p);
                const int len = be16(b, p + 2);
                // In the COD segment, Scod sits at p+4, the progression order at p+5 and the
                // two-byte layer count at p+6.
                if (marker == 0xFF52) {
                    l.progression = uchar(b[p + 5]);
                    l.layers = be16(b, p + 6);
                    break;
                }
                p += 2 + len;
            }
        }
        pos += length;
    }
    return l;
}

// Peak signal-to-noise ratio of two images of the same size and format, in dB.
inline double psnr(const QImage &a, const QImage &b)
{
    double sum = 0;
    qint64 n = 0;
    // The byte count comes from a alone, so b must share its size and format.
    const int bytes = a.width() * (a.format() == QImage::Format_Grayscale8 ? 1 : 3);
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        for (int i = 0; i < bytes; ++i, ++n) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    // Identical images would divide by zero, so a fixed 99 stands in for infinity.
    if (sum == 0)
        return 99.0;
    // This equals 255² over the mean squared error; an MSE of 1 gives 10·log10(65025) ≈ 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

} // namespace fixtures
