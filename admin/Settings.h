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

// What the dialog shows when the user presses "Сохранить".
struct SettingsEntry
{
    QString password;
    int format = 0;
    int quality = 75;
    int shownQuality = 75; // the position the dialog opened with
};

// The values that differ from the ones in memory; an absent value is not written.
struct SettingsChange
{
    std::optional<QString> password;
    std::optional<int> format;
    std::optional<int> quality;
    bool isEmpty() const { return !password && !format && !quality; }
};

SettingsChange settingsChange(const TDBMod &db, const SettingsEntry &entry);
// Sets each changed value in memory and writes its settings row, in the order password, format,
// quality. A database error stops there; the values before it are already set and written.
void applySettings(TDBMod &db, const SettingsChange &change);

} // namespace admin
