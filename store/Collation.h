#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// The catalogue's text order (cp1251, case-insensitive, Cyrillic in alphabetical order), so the
// list re-sorted on the client agrees with the server's ORDER BY.
namespace collation {

// The sort key of Windows-1251 bytes: one weight a byte, trailing spaces ignored.
std::string sortKey(const char *data, qsizetype size);
std::string sortKey(const QString &text);
// Appends the sort key to out (many keys in one buffer, without an allocation each).
void appendSortKey(std::string &out, const char *data, qsizetype size);

// The collation's weight of every byte: bytes of equal weight are the same letter to the server
// (upper and lower case), in comparisons and in LIKE alike.
const unsigned char *weights();

// <0, 0, >0 as the server's cp1251_general_ci compares the two texts.
int compare(const QString &a, const QString &b);

} // namespace collation
