/*
 * Hashes and checks the editing password in libsodium's Argon2 string form. Both paths call
 * requireSodium first, which starts the library once per process. A stored value without the
 * "$argon2" prefix is compared as plain text.
 */
#include "admin/Password.h"

#include "store/Error.h"

#include <sodium.h>

namespace admin {

namespace {

void requireSodium()
{
    // The static records the result of the first call, so a failed start throws on every later
    // call without retrying. A result of 1 only means the library was already started.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("Не удается запустить библиотеку libsodium, нужную для проверки пароля"));
}

} // namespace

QString hashPassword(const QString &password)
{
    requireSodium();
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw Error(QStringLiteral("Не хватает памяти, чтобы сохранить пароль"));
    // The hash string is ASCII, so Latin-1 keeps it unchanged.
    return QString::fromLatin1(hash);
}

bool isPasswordHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2")); }

bool passwordMatches(const QString &stored, const QString &typed)
{
    if (!isPasswordHash(stored))
        return typed == stored;
    requireSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), static_cast<unsigned long long>(bytes.size()))
           == 0;
}

} // namespace admin
