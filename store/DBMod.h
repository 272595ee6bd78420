#pragma once

#include "images/CodecParams.h"
#include "store/Connection.h"
#include "store/Dataset.h"

#include <QDate>
#include <QObject>

#include <functional>

class IniFile;

// The data module: the catalogue connection, the shared datasets and the settings of the run.
class TDBMod final : public QObject
{
    Q_OBJECT
public:
    // What start-up asks of the windows: the server parameters dialog (true when it left an
    // open connection) and the display of an error that stops the start.
    struct StartupUi
    {
        std::function<bool()> askServerParameters;
        std::function<void(const QString &)> showError;
    };

    // programDir: the program folder (the executable's when empty).
    explicit TDBMod(const QString &programDir = {}, QObject *parent = nullptr);
    ~TDBMod() override;

    // Reads the configuration, starts the embedded server, connects (asking for the server
    // parameters when that fails), loads the settings rows and sets the codec parameters.
    void DataModuleCreate(const StartupUi &ui);

    // The program folder with a trailing "/": schema/, templates/ and help/ are read from it.
    QString ProgramDir;
    // Where Vorlan.ini and data/ live: the program folder, or the user's data folder when the
    // program folder cannot be written (a system-wide installation).
    QString DataHome;
    QString iniPath() const { return DataHome + QStringLiteral("Vorlan.ini"); }
    QString dataDir() const { return DataHome + QStringLiteral("data"); }
    QString schemaPath() const { return ProgramDir + QStringLiteral("schema/install_db.sql"); }
    QString templatesDir() const { return ProgramDir + QStringLiteral("templates/"); }

    bool ConnectFailed = false;
    QString AccessPassword;
    quint8 ImageFormat = 0;  // 0 JPEG, 1 JPEG 2000, 2 TIFF
    quint8 ImageQuality = 0; // 50..100 once the settings are read
    QDate StartDate;
    quint16 TransitionType = 1;
    bool RandomTransition = false; // TransitionType above 25
    CodecParams codec;

    store::Connection MyServer;
    store::Dataset myDocs;
    store::Dataset myPhotos;
    store::Dataset MyThumbs;
    store::Dataset myHistory;
    store::Dataset myTopics;
    store::Dataset MyUnits;
    store::Dataset MyTemp;

    // Inserts or replaces one settings row.
    void SaveSetting(const QString &name, const QString &value);
    // Stores the quality and applies it to the codec parameters; nothing when it is unchanged.
    void SetImageQuality(quint8 quality);

    // Reads the [MySQL] section into the connection parameters.
    void readConnectionParams(const IniFile &ini);
    void writeConnectionParams(IniFile &ini) const;
    void LoadSettings();

signals:
    // The current document changed (the documents dataset scrolled).
    void documentScrolled();
};

// Where Vorlan.ini and data/ belong for a program folder (with trailing "/").
QString dataHomeFor(const QString &programDir);
