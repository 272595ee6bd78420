#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TDBMod;

// The rules of the settings dialog: the storage formats with their hints, the quality bounds,
// and which settings rows a save writes.
namespace admin {

constexpr int kQualityMin = 55;
constexpr int kQualityMax = 100;
constexpr int kQualityStep = 5;

// "JPEG", "JPEG-2000", "TIFF": the list index is the stored format number.
QStringList formatNames();
// TIFF is stored without loss, so it has no quality to choose.
bool formatHasQuality(int format);
QString formatHint(int format);
// What the empty password field says: whether a password is set, or that it is being removed.
QString passwordHint(bool passwordSet, bool removing);

// What the dialog shows when the user presses "Сохранить".
struct SettingsEntry
{
    QString newPassword; // typed into the password field, which starts empty: empty keeps the password
    bool removePassword = false; // editing then needs no password
    int format = 0;
    int quality = 75;
    int shownQuality = 75; // the position the dialog opened with
};

// The values that differ from the ones in memory; an absent value is not written.
struct SettingsChange
{
    std::optional<QString> password; // as stored: a hash, or empty for none
    std::optional<int> format;
    std::optional<int> quality;
    bool isEmpty() const { return !password && !format && !quality; }
};

// A password typed or removed is a change; so is a password that an older version kept as typed,
// which every save replaces by its hash.
SettingsChange settingsChange(const TDBMod &db, const SettingsEntry &entry);
// Sets each changed value in memory and writes its settings row, in the order password, format,
// quality. A database error stops there; the values before it are already set and written.
void applySettings(TDBMod &db, const SettingsChange &change);
// After an editing login: a password that an older version kept as typed is replaced by its hash,
// in memory and in its settings row.
void hidePlainPassword(TDBMod &db);

} // namespace admin
