/*
 * Configures the data module: it resolves the program, data and configuration folders and wires
 * the documents dataset to its detail datasets (photos, thumbnails and publications follow the
 * current document's id through doc_id), the topics and the units. The constructor only
 * configures; DataModuleCreate reads the [MySQL] section, connects (once more after the server
 * parameters dialog), upgrades indexes, checks cluster fitness and loads the settings rows.
 * Whenever opening fails, the connection is closed and the settings fields fall back to empty and
 * zero. The document-record part fills new rows, and the hooks myDocs calls before saving and
 * deleting derive sort keys and remove dependent rows.
 */
#include "store/DBMod.h"

#include "store/Catalogue.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "store/ProgramPaths.h"
#include "store/RecordRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Makes the folder absolute and drops "." and ".." segments, then ends it with exactly one slash
// so that ProgramDir + "schema/..." joins cleanly. For example "app/bin/.." run from /opt gives
// "/opt/app/", while "/" already ends in a slash and is returned as is.
QString withSlash(const QString &dir)
{
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

const QString kMySql = QStringLiteral("MySQL");
const QString kCommon = QStringLiteral("COMMON");

} // namespace

// Every dataset is given MyServer, which the header declares before the datasets, so it is built
// first; reordering those members would hand the datasets an unconstructed connection.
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
    // ProgramDir holds the executable's folder only until here: the resolved paths replace it with
    // the shared folder, and the user folders are created before any of them is used.
    const ProgramPaths paths = programPathsFor(ProgramDir);
    makeUserFolders(paths);
    ProgramDir = paths.shared;
    DataHome = paths.data;
    ConfigHome = paths.config;
    // Turns the lost and new server addresses into "host:port" text so windows can show them
    // without knowing the store types.
    MyServer.onServerChanged = [this](const store::ServerAddress &lost, const store::ServerAddress &now) {
        emit serverChanged(store::addressText(lost), store::addressText(now));
    };

    myDocs.setSql(QStringLiteral("SELECT * FROM documents"));
    myDocs.setSortField(QStringLiteral("fond_id, fnum"));
    myDocs.setUpdateTable(QStringLiteral("documents"), QStringLiteral("id"));
    // A catalogue may hold a million documents: the list keeps what it orders, filters and
    // searches by (the shelf-mark keys, the sheet, the year, the title) and reads the other
    // columns of the rows shown. It keeps the whole list once read, and answers the searches by
    // title and year and the full list from it.
    myDocs.setListColumns({QStringLiteral("fond_id"), QStringLiteral("opis_id"), QStringLiteral("unit_id"),
                           QStringLiteral("list"), QStringLiteral("year"), QStringLiteral("caption")});
    // With the whole list kept, the title and year searches and the full list are answered from
    // memory rather than by new queries.
    myDocs.setKeepsWholeList(true);
    myDocs.afterScroll = [this] { emit documentScrolled(); };
    myDocs.beforePost = [this] { myDocsBeforePost(); };
    myDocs.beforeDelete = [this] { myDocsBeforeDelete(); };

    myPhotos.setSql(QStringLiteral("SELECT image, doc_id, thumb FROM photos"));
    // Links photos.doc_id to myDocs.id, so this detail dataset follows whichever document is
    // current.
    myPhotos.setMaster(&myDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    myPhotos.setUpdateTable(QStringLiteral("photos"), QStringLiteral("doc_id"), false);

    // Reads only the thumbnail and its key from the same table, with no update table set, so it
    // serves display only.
    MyThumbs.setSql(QStringLiteral("SELECT doc_id, thumb FROM photos"));
    MyThumbs.setMaster(&myDocs, QStringLiteral("id"), QStringLiteral("doc_id"));

    myHistory.setSql(QStringLiteral("SELECT * FROM publications"));
    myHistory.setMaster(&myDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    myHistory.setUpdateTable(QStringLiteral("publications"), QStringLiteral("id"));

    myTopics.setSql(QStringLiteral("SELECT * FROM topics"));
    myTopics.setSortField(QStringLiteral("id"));
    myTopics.setUpdateTable(QStringLiteral("topics"), QStringLiteral("id"));

    // Lists each unit number once within one fond and opis, ordered by the numeric unit_id key and
    // then the text; the parameters stay empty strings until a caller sets them.
    MyUnits.setSql(QStringLiteral("SELECT DISTINCT dnum FROM documents\nWHERE fnum = :fnum AND onum = :onum\n"
                                  "ORDER BY unit_id, dnum"));
    MyUnits.setParam(QStringLiteral("fnum"), QString());
    MyUnits.setParam(QStringLiteral("onum"), QString());
}

TDBMod::~TDBMod() = default;

void TDBMod::readConnectionParams(const IniFile &ini)
{
    // Starts from the current parameters, so any field this section does not set keeps its value.
    store::ConnectionParams p = MyServer.params();
    // A malformed address is kept as typed and refused when connecting, so the server
    // parameters dialog shows it for correction.
    const QString host = ini.readString(kMySql, QStringLiteral("hostname"), QStringLiteral("localhost"));
    try {
        store::applyHostText(p, host);
    } catch (const Error &) {
        // The typed text is kept whole, and remote is set so no embedded server is started for it;
        // port 0 marks that no port was parsed.
        p.host = host;
        p.remote = true;
        p.port = 0;
    }
    p.user = ini.readString(kMySql, QStringLiteral("username"), QStringLiteral("root"));
    p.password = ini.readString(kMySql, QStringLiteral("password"), QString());
    p.database = ini.readString(kMySql, QStringLiteral("database"), QStringLiteral("rirovozazav"));
    MyServer.setParams(p);
}

void TDBMod::writeConnectionParams(IniFile &ini) const
{
    const store::ConnectionParams &p = MyServer.params();
    ini.writeString(kMySql, QStringLiteral("hostname"), hostText(p));
    ini.writeString(kMySql, QStringLiteral("username"), p.user);
    ini.writeString(kMySql, QStringLiteral("password"), p.password);
    ini.writeString(kMySql, QStringLiteral("database"), p.database);
}

void TDBMod::DataModuleCreate(const StartupUi &ui)
{
    // Reads Vorlan.ini from ConfigHome, as resolved by the constructor.
    IniFile ini(iniPath());
    readConnectionParams(ini);
    StartDate = QDate::currentDate();
    const int transition = ini.readInteger(kCommon, QStringLiteral("TransitionType"), 1);
    TransitionType = quint16(transition);
    // For example 30 selects a random transition, while 25 and below name a fixed one.
    RandomTransition = TransitionType > 25;

    // Prefers the program's own Error message, and falls back to what() read as local 8-bit text
    // for other exceptions.
    const auto show = [&ui](const std::exception &e) {
        const auto *own = dynamic_cast<const Error *>(&e);
        if (ui.showError)
            ui.showError(own ? own->message() : QString::fromLocal8Bit(e.what()));
    };
    bool open = false;
    try {
        // The embedded server (and its data folder lock) only for a catalogue kept here.
        store::EmbeddedServer::setPlannedDataDir(dataDir());
        if (!MyServer.params().remote)
            store::EmbeddedServer::ensureStarted(dataDir());
        // The first attempt's own error is not shown: whatever it was (no server, a database
        // that is no catalogue, a value the connection cannot even encode), the dialog asks for
        // better parameters.
        open = openCatalogue(false, show);
        if (!open && ui.askServerParameters && ui.askServerParameters()) {
            open = openCatalogue(true, show);
            // Only parameters that led to a catalogue whose settings could be read are kept.
            if (open) {
                try {
                    writeConnectionParams(ini);
                } catch (const Error &e) {
                    // The catalogue is open all the same; the next start asks again.
                    show(e);
                }
            }
        }
        if (open) {
            upgradeCatalogue(ui);
            checkClusterFitness(ui);
        }
    } catch (const std::exception &e) {
        MyServer.close();
        resetSettings();
        open = false;
        show(e);
    }
    ConnectFailed = !open;
    // Applied whether or not the catalogue opened, so the codec parameters always hold the fixed
    // values.
    codec.applyFixed();
}

bool TDBMod::openCatalogue(bool afterDialog, const std::function<void(const std::exception &)> &show)
{
    try {
        // After the dialog the connection is already open, so connecting again is skipped.
        if (!afterDialog)
            MyServer.connect();
        // Checked before reading settings, so a database that is not a whole catalogue never gets
        // as far as LoadSettings.
        store::requireWholeCatalogue(MyServer);
        LoadSettings();
        return true;
    } catch (const std::exception &e) {
        MyServer.close();
        resetSettings();
        if (afterDialog)
            show(e);
        return false;
    }
}

void TDBMod::upgradeCatalogue(const StartupUi &ui)
{
    try {
        // Both checks run first, so the waiting notice appears only when something is really
        // missing.
        if (store::missingDocumentIndexes(MyServer).isEmpty() && store::tablesWithoutPrimaryKey(MyServer).isEmpty())
            return;
        const auto upgrade = [this] {
            store::addMissingDocumentIndexes(MyServer);
            store::addMissingPrimaryKeys(MyServer);
        };
        if (ui.whileWaiting)
            ui.whileWaiting(QStringLiteral("Обновление каталога (один раз),\r\nпожалуйста подождите ..."), upgrade);
        else
            upgrade();
    } catch (const std::exception &e) {
        // The catalogue works without them, only slower when large (a shared server may not grant
        // the right to alter a table); the next start tries again.
        qWarning("The catalogue's indexes were not added: %s", e.what());
    }
}

void TDBMod::checkClusterFitness(const StartupUi &ui)
{
    // An empty text means the catalogue is fit.
    const QString unfit = store::clusterUnfitness(MyServer);
    if (unfit.isEmpty())
        return;
    // On a cluster node the rows of such tables stay on this node alone: edits made here would
    // be missing elsewhere, and lost when the node takes its state from another one.
    if (MyServer.isClusterNode())
        throw Error(unfit);
    // Off a cluster node, the start continues and only warns.
    if (ui.showWarning)
        ui.showWarning(unfit);
}

void TDBMod::resetSettings()
{
    AccessPassword.clear();
    ImageFormat = 0;
    ImageQuality = 0;
    // ImageQuality is set to 0 directly rather than through SetImageQuality, so the next
    // SetImageQuality call with any real value reaches the codec.
    codec.applyQuality(0);
}

void TDBMod::LoadSettings()
{
    store::Result rows = MyServer.query(QStringLiteral("SELECT * FROM settings"));
    std::optional<QString> password, format, quality;
    while (rows.next()) {
        const QString name = rows.text(0);
        // Only the first row for each name counts; later duplicates are ignored.
        if (name == QLatin1String("password") && !password)
            password = rows.text(1);
        else if (name == QLatin1String("format") && !format)
            format = rows.text(1);
        else if (name == QLatin1String("quality") && !quality)
            quality = rows.text(1);
    }
    AccessPassword = password.value_or(QString());

    bool ok = false;
    // Unparsable text or any value outside 0..2 becomes 0; for example "3" gives 0.
    const int f = format ? format->trimmed().toInt(&ok) : 0;
    ImageFormat = ok && f >= 0 && f <= 2 ? quint8(f) : 0;

    // A missing or unparsable quality gives 75. A parsed value keeps only its low byte before
    // clamping to 50..100: "300" becomes 44 and then 50, and "-1" becomes 255 and then 100.
    const int q = quality ? quality->trimmed().toInt(&ok) : 0;
    SetImageQuality(quality && ok ? quint8(q & 0xFF) : 75);
    if (ImageQuality < 50)
        SetImageQuality(50);
    if (ImageQuality > 100)
        SetImageQuality(100);
}

void TDBMod::SaveSetting(const QString &name, const QString &value)
{
    // REPLACE inserts the row and replaces any row it clashes with on a unique key, so repeated
    // saves of one name do not pile up.
    MyServer.execute(QStringLiteral("REPLACE INTO settings VALUES (:sName, :sValue)"),
                     {{QStringLiteral("sName"), name}, {QStringLiteral("sValue"), value}});
}

void TDBMod::SetImageQuality(quint8 quality)
{
    // Skipping an unchanged value avoids reapplying the same quality to the codec.
    if (quality == ImageQuality)
        return;
    ImageQuality = quality;
    codec.applyQuality(quality);
}

void TDBMod::EnterViewOnly()
{
    // The guard makes viewOnlySet fire only on a real change; the thumbnails, topics and units
    // datasets are not switched.
    if (m_viewOnly)
        return;
    m_viewOnly = true;
    myDocs.setReadOnly(true);
    myPhotos.setReadOnly(true);
    myHistory.setReadOnly(true);
    emit viewOnlySet();
}

void TDBMod::LeaveViewOnly()
{
    if (!m_viewOnly)
        return;
    m_viewOnly = false;
    myDocs.setReadOnly(false);
    myPhotos.setReadOnly(false);
    myHistory.setReadOnly(false);
    emit viewOnlySet();
}

// ---------------------------------------------------------------- document records

namespace {

const QString kFnum = QStringLiteral("fnum");
const QString kOnum = QStringLiteral("onum");
const QString kDnum = QStringLiteral("dnum");
const QString kList = QStringLiteral("list");
const QString kCaption = QStringLiteral("caption");
const QString kDateFunc = QStringLiteral("date_func");
const QString kYear = QStringLiteral("year");
const QString kMonth = QStringLiteral("month");
const QString kDay = QStringLiteral("day");
const QString kDate = QStringLiteral("date");
const QString kCustomDate = QStringLiteral("custom_date");
const QString kMediaType = QStringLiteral("media_type");

// Covers both an invalid QVariant (no row or column) and an SQL NULL.
bool absent(const QVariant &v) { return !v.isValid() || v.isNull(); }

} // namespace

void TDBMod::NewDocument(bool CopyBase, bool CopyAll)
{
    const bool copy = CopyBase || CopyAll;
    // The values come from the row that is current now; an empty list gives empty texts and 0.
    const bool hasRow = myDocs.isOpen() && myDocs.recNo() >= 0;
    auto text = [&](const QString &column) { return hasRow ? myDocs.value(column).toString() : QString(); };
    auto number = [&](const QString &column) -> qint64 {
        if (!hasRow)
            return 0;
        const QVariant v = myDocs.value(column);
        return absent(v) ? 0 : v.toLongLong();
    };

    QString fnum, onum, dnum, caption, customDate, author, location, topicList, dateFunc;
    qint64 list = 0, topics = 0, mediaType = 1, year = 0, month = 0, day = 0;
    if (copy) {
        fnum = text(kFnum);
        onum = text(kOnum);
        dnum = text(kDnum);
        list = number(kList);
        if (CopyAll) {
            caption = text(kCaption);
            customDate = text(kCustomDate);
            author = text(QStringLiteral("author"));
            location = text(QStringLiteral("location"));
            topicList = text(QStringLiteral("topic_list"));
            topics = number(QStringLiteral("topics"));
            mediaType = number(kMediaType);
            dateFunc = text(kDateFunc);
            if (dateFunc == QLatin1String("=")) {
                year = number(kYear);
                month = number(kMonth);
                day = number(kDay);
            }
        } else {
            // A base-only copy does not carry the date; it gets date_func "N".
            dateFunc = QStringLiteral("N");
        }
    }

    myDocs.append();
    if (copy) {
        myDocs.setValue(kFnum, fnum);
        myDocs.setValue(kOnum, onum);
        myDocs.setValue(kDnum, dnum);
        // The copy takes the next sheet: a row on sheet 4 gives a new row on sheet 5, and an empty
        // list gives sheet 1.
        myDocs.setValue(kList, list + 1);
        myDocs.setValue(kDateFunc, dateFunc);
        if (CopyAll) {
            myDocs.setValue(kCaption, caption);
            myDocs.setValue(kCustomDate, customDate);
            myDocs.setValue(QStringLiteral("author"), author);
            myDocs.setValue(QStringLiteral("location"), location);
            myDocs.setValue(QStringLiteral("topics"), topics);
            myDocs.setValue(QStringLiteral("topic_list"), topicList);
            // Date parts are copied only for an exact date, and zero parts are left unset so they
            // stay null.
            if (dateFunc == QLatin1String("=")) {
                if (year != 0)
                    myDocs.setValue(kYear, year);
                if (month != 0)
                    myDocs.setValue(kMonth, month);
                if (day != 0)
                    myDocs.setValue(kDay, day);
            }
        }
    }
    // Without a copy the media type is 1; with CopyAll it is the copied value, which is 0 when the
    // source was null.
    myDocs.setValue(kMediaType, mediaType);
    myDocs.setValue(QStringLiteral("side"), 1);
    // The run's start date is used, and today's date only when DataModuleCreate has not set it.
    myDocs.setValue(QStringLiteral("create_date"), StartDate.isValid() ? StartDate : QDate::currentDate());
}

void TDBMod::myDocsBeforePost()
{
    store::Dataset &d = myDocs;
    // Everything is worked out first, so a refused date leaves the row exactly as it was.
    const QVariant fnumValue = d.value(kFnum);
    const QVariant onumValue = d.value(kOnum);
    const QVariant dnumValue = d.value(kDnum);
    const bool noList = absent(d.value(kList));
    const QString fnum = fnumValue.toString();
    const QString onum = onumValue.toString();
    const QString dnum = dnumValue.toString();

    std::optional<records::ExactDate> exact;
    if (d.value(kDateFunc).toString() == QLatin1String("="))
        exact = records::ComposeExactDate(d.value(kYear), d.value(kMonth), d.value(kDay));

    if (absent(fnumValue))
        d.setValue(kFnum, QStringLiteral(""));
    if (absent(onumValue))
        d.setValue(kOnum, QStringLiteral(""));
    if (absent(dnumValue))
        d.setValue(kDnum, QStringLiteral(""));
    if (noList)
        d.setValue(kList, 1);

    if (exact) {
        // A date without a year is not stored as a date; the row is switched to date_func "!".
        if (exact->noYear) {
            d.setValue(kDateFunc, QStringLiteral("!"));
        } else {
            if (exact->date)
                d.setValue(kDate, *exact->date);
            d.setValue(kCustomDate, exact->customDate);
        }
    }

    // The numeric sort keys are derived from the texts read above, and an absent part reads as
    // empty text.
    d.setValue(QStringLiteral("unit_id"), records::LeadingNumber(dnum));
    d.setValue(QStringLiteral("opis_id"), records::LeadingNumber(onum));
    d.setValue(QStringLiteral("fond_id"), records::FirstDigitRun(fnum));
}

void TDBMod::DeleteDocument()
{
    if (!myDocs.isOpen() || myDocs.recNo() < 0)
        return;
    // remove() triggers the delete hook wired in the constructor, which clears the dependent rows
    // first.
    myDocs.remove();
}

void TDBMod::myDocsBeforeDelete()
{
    // The id is read while the document is still current, before its row goes; the dependent rows
    // are deleted by direct SQL rather than through the detail datasets.
    const QVariantMap id = {{QStringLiteral("id"), myDocs.value(QStringLiteral("id"))}};
    MyServer.execute(QStringLiteral("DELETE FROM photos WHERE doc_id = :id"), id);
    MyServer.execute(QStringLiteral("DELETE FROM publications WHERE doc_id = :id"), id);
}

QString TDBMod::DocumentTitle() const
{
    // The insert state is passed so the caption can tell an unsaved new row apart from a stored
    // one.
    return records::DocumentTitle(myDocs.state() == store::DatasetState::Insert, myDocs.value(kFnum).toString(),
                                  myDocs.value(kOnum).toString(), myDocs.value(kDnum).toString(),
                                  myDocs.value(kList), myDocs.value(kCaption).toString());
}
