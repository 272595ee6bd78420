#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

// The formats that Qt's own image plug-ins read and write (PNG, BMP).
namespace images::qtio {

// Refuses, before reading the pixels, a header claiming more points than kMaxPixels or than
// the stream could carry at `pixelsPerByte` points a byte.
QImage decode(QByteArrayView bytes, const char *format, const char *name, qint64 pixelsPerByte);
QByteArray encode(const QImage &image, const char *format, const char *name);

} // namespace images::qtio
