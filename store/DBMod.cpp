#include "store/DBMod.h"

#include "store/Error.h"
#include "store/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString withSlash(const QString &dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

const QString kMySql = QStringLiteral("MySQL");
const QString kCommon = QStringLiteral("COMMON");

} // namespace

QString dataHomeFor(const QString &programDir)
{
    QTemporaryFile probe(programDir + QStringLiteral(".talvira-write-test-XXXXXX"));
    if (probe.open())
        return programDir;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(home);
    return withSlash(home);
}

TDBMod::TDBMod(const QString &programDir, QObject *parent)
    : QObject(parent),
      ProgramDir(withSlash(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)),
      myDocs(MyServer, QStringLiteral("myDocs"), this),
      myPhotos(MyServer, QStringLiteral("myPhotos"), this),
      MyThumbs(MyServer, QStringLiteral("MyThumbs"), this),
      myHistory(MyServer, QStringLiteral("myHistory"), this),
      myTopics(MyServer, QStringLiteral("myTopics"), this),
      MyUnits(MyServer, QStringLiteral("MyUnits"), this),
      MyTemp(MyServer, QStringLiteral("MyTemp"), this)
{
    setObjectName(QStringLiteral("DBMod"));
    DataHome = dataHomeFor(ProgramDir);

    myDocs.setSql(QStringLiteral("SELECT * FROM documents"));
    myDocs.setSortField(QStringLiteral("fond_id, fnum"));
    myDocs.setUpdateTable(QStringLiteral("documents"), QStringLiteral("id"));
    myDocs.afterScroll = [this] { emit documentScrolled(); };

    myPhotos.setSql(QStringLiteral("SELECT image, doc_id, thumb FROM photos"));
    myPhotos.setMaster(&myDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    myPhotos.setUpdateTable(QStringLiteral("photos"), QStringLiteral("doc_id"), false);

    MyThumbs.setSql(QStringLiteral("SELECT doc_id, thumb FROM photos"));
    MyThumbs.setMaster(&myDocs, QStringLiteral("id"), QStringLiteral("doc_id"));

    myHistory.setSql(QStringLiteral("SELECT * FROM publications"));
    myHistory.setMaster(&myDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    myHistory.setUpdateTable(QStringLiteral("publications"), QStringLiteral("id"));

    myTopics.setSql(QStringLiteral("SELECT * FROM topics"));
    myTopics.setSortField(QStringLiteral("id"));
    myTopics.setUpdateTable(QStringLiteral("topics"), QStringLiteral("id"));

    MyUnits.setSql(QStringLiteral("SELECT DISTINCT dnum FROM documents\nWHERE fnum = :fnum AND onum = :onum\n"
                                  "ORDER BY unit_id, dnum"));
    MyUnits.setParam(QStringLiteral("fnum"), QString());
    MyUnits.setParam(QStringLiteral("onum"), QString());
}

TDBMod::~TDBMod() = default;

void TDBMod::readConnectionParams(const IniFile &ini)
{
    store::ConnectionParams p = MyServer.params();
    p.host = ini.readString(kMySql, QStringLiteral("hostname"), QStringLiteral("localhost"));
    p.user = ini.readString(kMySql, QStringLiteral("username"), QStringLiteral("root"));
    p.password = ini.readString(kMySql, QStringLiteral("password"), QString());
    p.database = ini.readString(kMySql, QStringLiteral("database"), QStringLiteral("rirovozazav"));
    MyServer.setParams(p);
}

void TDBMod::writeConnectionParams(IniFile &ini) const
{
    const store::ConnectionParams &p = MyServer.params();
    ini.writeString(kMySql, QStringLiteral("hostname"), p.host);
    ini.writeString(kMySql, QStringLiteral("username"), p.user);
    ini.writeString(kMySql, QStringLiteral("password"), p.password);
    ini.writeString(kMySql, QStringLiteral("database"), p.database);
}

void TDBMod::DataModuleCreate(const StartupUi &ui)
{
    IniFile ini(iniPath());
    readConnectionParams(ini);
    StartDate = QDate::currentDate();
    const int transition = ini.readInteger(kCommon, QStringLiteral("TransitionType"), 1);
    TransitionType = quint16(transition);
    RandomTransition = TransitionType > 25;

    try {
        store::EmbeddedServer::ensureStarted(dataDir());
        try {
            MyServer.connect();
        } catch (const DbError &) {
            // The first attempt's own error is not shown: the dialog asks for better parameters.
        }
        if (!MyServer.isConnected()) {
            ConnectFailed = !(ui.askServerParameters && ui.askServerParameters());
            if (!ConnectFailed)
                writeConnectionParams(ini);
        }
        if (MyServer.isConnected())
            LoadSettings();
    } catch (const Error &e) {
        if (!MyServer.isConnected())
            ConnectFailed = true;
        if (ui.showError)
            ui.showError(e.message());
    }
    codec.applyFixed();
}

void TDBMod::LoadSettings()
{
    store::Result rows = MyServer.query(QStringLiteral("SELECT * FROM settings"));
    std::optional<QString> password, format, quality;
    while (rows.next()) {
        const QString name = rows.text(0);
        if (name == QLatin1String("password") && !password)
            password = rows.text(1);
        else if (name == QLatin1String("format") && !format)
            format = rows.text(1);
        else if (name == QLatin1String("quality") && !quality)
            quality = rows.text(1);
    }
    AccessPassword = password.value_or(QString());

    bool ok = false;
    const int f = format ? format->trimmed().toInt(&ok) : 0;
    ImageFormat = ok && f >= 0 && f <= 2 ? quint8(f) : 0;

    const int q = quality ? quality->trimmed().toInt(&ok) : 0;
    SetImageQuality(quality && ok ? quint8(q & 0xFF) : 75);
    if (ImageQuality < 50)
        SetImageQuality(50);
    if (ImageQuality > 100)
        SetImageQuality(100);
}

void TDBMod::SaveSetting(const QString &name, const QString &value)
{
    MyServer.execute(QStringLiteral("REPLACE INTO settings VALUES (:sName, :sValue)"),
                     {{QStringLiteral("sName"), name}, {QStringLiteral("sValue"), value}});
}

void TDBMod::SetImageQuality(quint8 quality)
{
    if (quality == ImageQuality)
        return;
    ImageQuality = quality;
    codec.applyQuality(quality);
}
