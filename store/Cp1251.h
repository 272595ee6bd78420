#pragma once

#include <QByteArray>
#include <QString>

// Conversion between the program's text and the Windows-1251 bytes of the catalogue, its
// templates and its files. Text that the code page cannot hold is refused, never replaced by "?".
namespace cp1251 {

// Throws Error naming the first character that Windows-1251 cannot represent.
QByteArray encode(const QString &text);
QString decode(const char *data, qsizetype size);
inline QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }

// The first character of text outside the code page, or a null QChar when every character fits.
QString firstUnencodable(const QString &text);

} // namespace cp1251
