#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

// The formats that Qt's own image plug-ins read and write (PNG, BMP).
namespace images::qtio {

QImage decode(QByteArrayView bytes, const char *format, const char *name);
QByteArray encode(const QImage &image, const char *format, const char *name);

} // namespace images::qtio
