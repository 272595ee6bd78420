#pragma once

#include <QByteArray>

namespace fixtures {

// An EXIF segment (APP1) holding only the orientation tag, in the given byte order, put right
// after the stream's start marker, where cameras put it.
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation, bool littleEndian = false)
{
    QByteArray tiff = littleEndian ? QByteArray("II*\0\x08\0\0\0", 8) : QByteArray("MM\0*\0\0\0\x08", 8);
    auto u16 = [&](int v) {
        const char lo = char(v & 0xFF), hi = char(v >> 8);
        tiff += littleEndian ? lo : hi;
        tiff += littleEndian ? hi : lo;
    };
    auto u32 = [&](quint32 v) {
        littleEndian ? (u16(int(v & 0xFFFF)), u16(int(v >> 16))) : (u16(int(v >> 16)), u16(int(v & 0xFFFF)));
    };
    u16(2);                              // two entries
    u16(0x010F), u16(2), u32(4), tiff += QByteArray("Cam\0", 4); // Make, ASCII in the entry
    u16(0x0112), u16(3), u32(1), u16(orientation), u16(0);       // Orientation, SHORT
    u32(0);                              // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

} // namespace fixtures
