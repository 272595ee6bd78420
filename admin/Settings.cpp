/*
 * Turns what the settings dialog holds into a SettingsChange with only the values that differ,
 * then sets and saves each one in the data module. It also supplies the format list and the hint
 * texts the dialog shows. settingsChange only reads and applySettings writes, so a change is built
 * first and applied after. hidePlainPassword reuses the same write path for the password alone.
 */
#include "admin/Settings.h"

#include "admin/Password.h"
#include "store/DBMod.h"

namespace admin {

QStringList formatNames()
{
    return {QStringLiteral("JPEG"), QStringLiteral("JPEG-2000"), QStringLiteral("TIFF")};
}

// Index 2 is TIFF in formatNames; any other number, even one out of range, counts as having a
// quality.
bool formatHasQuality(int format) { return format != 2; }

QString formatHint(int format)
{
    switch (format) {
    case 0:
        return QStringLiteral("Хорошее качество, небольшой объём");
    case 1:
        return QStringLiteral("Оптимальное качество, но медленная обработка");
    case 2:
        return QStringLiteral("Сжатие без потерь качества, но большой объём");
    default:
        return {};
    }
}

QString passwordHint(bool passwordSet, bool removing)
{
    if (removing)
        return QStringLiteral("Пароль будет снят");
    return passwordSet ? QStringLiteral("Пароль задан; введите новый, чтобы заменить его")
                       : QStringLiteral("Пароль не задан");
}

SettingsChange settingsChange(const TDBMod &db, const SettingsEntry &entry)
{
    SettingsChange change;
    // The branches are tried in this order and only one applies: removal wins over a typed
    // password. A stored plain password is rehashed only when the user neither removed nor
    // replaced it. Removing when nothing is stored gives no password change.
    if (entry.removePassword) {
        if (!db.AccessPassword.isEmpty())
            change.password = QString();
    } else if (!entry.newPassword.isEmpty()) {
        change.password = hashPassword(entry.newPassword);
    } else if (!db.AccessPassword.isEmpty() && !isPasswordHash(db.AccessPassword)) {
        change.password = hashPassword(db.AccessPassword);
    }
    if (entry.format != db.ImageFormat)
        change.format = entry.format;
    // A position the user never moved keeps the stored quality, even one the control cannot show.
    if (entry.quality != entry.shownQuality && entry.quality != db.ImageQuality)
        change.quality = entry.quality;
    return change;
}

void applySettings(TDBMod &db, const SettingsChange &change)
{
    if (change.password) {
        db.AccessPassword = *change.password;
        db.SaveSetting(QStringLiteral("password"), *change.password);
    }
    if (change.format) {
        db.ImageFormat = quint8(*change.format);
        db.SaveSetting(QStringLiteral("format"), QString::number(*change.format));
    }
    if (change.quality) {
        db.SetImageQuality(quint8(*change.quality));
        db.SaveSetting(QStringLiteral("quality"), QString::number(*change.quality));
    }
}

void hidePlainPassword(TDBMod &db)
{
    if (db.AccessPassword.isEmpty() || isPasswordHash(db.AccessPassword))
        return;
    SettingsChange change;
    change.password = hashPassword(db.AccessPassword);
    applySettings(db, change);
}

} // namespace admin
