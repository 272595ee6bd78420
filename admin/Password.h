#pragma once

#include <QString>

// The editing password is kept as a salted slow hash: Argon2id through libsodium
// (crypto_pwhash_str), with libsodium's "interactive" limits, OPSLIMIT_INTERACTIVE and
// MEMLIMIT_INTERACTIVE (two passes over 64 MB, about a tenth of a second a check). The settings
// row, and every backup that carries it, never give the password away.
namespace admin {

// A new hash of the password, with a salt of its own.
QString hashPassword(const QString &password);
// Whether a stored value is such a hash; older versions kept the password as typed.
bool isPasswordHash(const QString &stored);
// Whether typed is the stored password: a hash is verified, a password kept as typed is compared
// exactly (letter case counts).
bool passwordMatches(const QString &stored, const QString &typed);

} // namespace admin
