// Start-up against databases that are not whole catalogues, Vorlan.ini with odd bytes and odd
// layout values, and writes refused on a full data folder.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/Program.h"
#include "store/Catalogue.h"
#include "store/DBMod.h"
#include "store/DiskSpace.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "store/Layout.h"
#include "admin/forms/SQLSetupFrm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Every fixture test runs in testenv::programDir() with Vorlan.ini removed before and after, so no
// ini written by one test reaches the next; startUp records dialog calls, shown errors, dialog
// errors and wait messages in the fields at the end.
class CatalogueStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        programDir = testenv::programDir();
        // Removing the file first means a test that writes none starts with no [MySQL] section,
        // and later checks that the file still does not exist show that nothing was written.
        QFile::remove(iniPath());
    }
    void TearDown() override { QFile::remove(iniPath()); }

    QString iniPath() const { return programDir + QStringLiteral("Vorlan.ini"); }
    // Writes the bytes exactly as given, with no encoding or line-end change, so cases can hold
    // CRLF line ends and raw non-ASCII bytes.
    void writeIni(const QByteArray &bytes)
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing or unreadable file reads as an empty array.
    QByteArray iniBytes() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Start-up; the dialog, when asked for, types `typed` and presses OK (or is closed when empty).
    std::unique_ptr<TDBMod> startUp(const QString &typed = {})
    {
        auto db = std::make_unique<TDBMod>(programDir);
        TDBMod::StartupUi ui;
        // Counts each call; with nothing typed it returns false, as a closed dialog would.
        // Otherwise it fills the database combo and runs the OK handler. An Error thrown by OK is
        // kept in dialogErrors instead of escaping, so a test can check the refusal text. The
        // return value is what DataModuleCreate sees as accepted or not.
        ui.askServerParameters = [&] {
            ++dialogShown;
            if (typed.isEmpty())
                return false;
            TSQLSetupFrm form;
            form.setDataModule(*db);
            form.cbDatabase->setEditText(typed);
            try {
                form.btnOkClick();
            } catch (const Error &e) {
                dialogErrors << e.message();
            }
            return form.result() == QDialog::Accepted;
        };
        ui.showError = [&](const QString &message) { errors << message; };
        // Logs the message and runs the work at once, on the same thread, so a test can count how
        // many waits start-up announced.
        ui.whileWaiting = [&](const QString &message, const std::function<void()> &work) {
            waits << message;
            work();
        };
        db->DataModuleCreate(ui);
        return db;
    }

    QString programDir;
    // These accumulate over every startUp call in a test; looping tests reset them themselves for
    // each case.
    int dialogShown = 0;
    QStringList errors;
    QStringList dialogErrors;
    QStringList waits;
};

} // namespace

// Every case points [MySQL] database at something that is not a whole catalogue. Start-up is
// expected to fall back to the dialog exactly once (closed, since nothing is typed), stay
// disconnected, show no error, keep the settings at 0 and leave the ini bytes exactly as written.
TEST_F(CatalogueStart, ADatabaseThatIsNoWholeCatalogueSendsToTheDialog)
{
    const QString empty = testenv::uniqueDatabaseName(QStringLiteral("empty"));
    const QString partial = testenv::uniqueDatabaseName(QStringLiteral("partial"));
    {
        // An empty name connects to the server without choosing a database, which is what CREATE
        // DATABASE needs here.
        auto server = testenv::connect(QString());
        server->execute(QStringLiteral("CREATE DATABASE ") + empty);
    }
    testenv::createCatalogue(partial);
    // partial is a complete catalogue with only its settings table removed.
    testenv::connect(partial)->execute(QStringLiteral("DROP TABLE settings"));

    const struct { const char *what; QByteArray ini; } cases[] = {
        {"empty database=", "[MySQL]\r\ndatabase=\r\n"},
        {"database without tables", "[MySQL]\r\ndatabase=" + empty.toLatin1() + "\r\n"},
        {"catalogue without settings", "[MySQL]\r\ndatabase=" + partial.toLatin1() + "\r\n"},
        {"system database", "[MySQL]\r\ndatabase=information_schema\r\n"},
        // UTF-8 "И": 0x98 has no character in Windows-1251, so the name cannot even be sent.
        {"name the code page cannot hold", "[MySQL]\r\ndatabase=\xD0\x98\r\n"},
        {"user the code page cannot hold", "[MySQL]\r\nusername=\xD0\x98\r\ndatabase=" + partial.toLatin1() + "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, because the fixture lives for the whole loop.
        dialogShown = 0;
        errors.clear();
        writeIni(c.ini);
        auto db = startUp();
        EXPECT_EQ(dialogShown, 1);
        EXPECT_TRUE(db->ConnectFailed);
        EXPECT_FALSE(db->MyServer.isConnected());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_EQ(db->ImageQuality, 0); // settings keep their initial values
        EXPECT_EQ(db->codec.jpegQuality, 0);
        EXPECT_EQ(iniBytes(), c.ini); // nothing written
    }
}

TEST_F(CatalogueStart, TheDialogRefusesDatabasesOfAnotherKindAndFillsAnEmptyOne)
{
    ScriptedDialogs dialogs;
    const QString foreign = testenv::uniqueDatabaseName(QStringLiteral("foreign"));
    const QString empty = testenv::uniqueDatabaseName(QStringLiteral("vacant"));
    {
        auto server = testenv::connect(QString());
        server->execute(QStringLiteral("CREATE DATABASE ") + foreign);
        server->execute(QStringLiteral("CREATE TABLE ") + foreign + QStringLiteral(".accounts (id INT)"));
        server->execute(QStringLiteral("CREATE DATABASE ") + empty);
    }
    // Both names are typed into the dialog. OK is expected to throw one Error that names the
    // database, keep ConnectFailed set and write no ini.
    for (const QString &name : {QStringLiteral("information_schema"), foreign}) {
        SCOPED_TRACE(name.toStdString());
        dialogShown = 0;
        dialogErrors.clear();
        auto db = startUp(name);
        EXPECT_EQ(dialogShown, 1);
        EXPECT_TRUE(db->ConnectFailed);
        ASSERT_EQ(dialogErrors.size(), 1);
        EXPECT_TRUE(dialogErrors[0].contains(name)) << dialogErrors[0].toStdString();
        EXPECT_FALSE(QFile::exists(iniPath())); // [MySQL] not written
        EXPECT_EQ(db->ImageQuality, 0);
    }
    auto check = testenv::connect(foreign);
    EXPECT_EQ(store::missingCatalogueTables(*check).size(), store::catalogueTables().size()); // left alone

    // A database with no tables at all becomes the catalogue.
    auto db = startUp(empty);
    ASSERT_FALSE(db->ConnectFailed);
    EXPECT_TRUE(store::missingCatalogueTables(db->MyServer).isEmpty());
    // ImageQuality moves from its initial 0 to 75 only once the settings of the newly filled
    // catalogue have been read.
    EXPECT_EQ(db->ImageQuality, 75);
    EXPECT_EQ(IniFile(iniPath()).readString(QStringLiteral("MySQL"), QStringLiteral("database"), {}), empty);
    // The staging name derived from the typed one must not be left on the server once the
    // catalogue is made.
    EXPECT_FALSE(testenv::connect(QString())->databaseNames().contains(store::stagingDatabaseName(empty)));
}

// The dialog is answered with a catalogue whose settings cannot be read. The test expects one
// dialog, one shown error, no connection and no ini, so the server parameters are saved only once
// the settings have been read.
TEST_F(CatalogueStart, ParametersAreWrittenOnlyAfterTheSettingsWereRead)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("unreadable"));
    testenv::createCatalogue(name);
    {
        // A settings "table" that is there but cannot be read.
        auto c = testenv::connect(name);
        c->execute(QStringLiteral("DROP TABLE settings"));
        c->execute(QStringLiteral("CREATE TABLE gone (name VARCHAR(50), value VARCHAR(255))"));
        // The view is made while gone exists and gone is dropped afterwards, so settings still
        // appears among the tables but any SELECT from it fails.
        c->execute(QStringLiteral("CREATE VIEW settings AS SELECT * FROM gone"));
        c->execute(QStringLiteral("DROP TABLE gone"));
    }
    auto db = startUp(name);
    EXPECT_EQ(dialogShown, 1);
    EXPECT_TRUE(db->ConnectFailed);
    EXPECT_FALSE(db->MyServer.isConnected());
    EXPECT_EQ(errors.size(), 1); // after the dialog the error is shown
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_EQ(db->ImageQuality, 0);
}

TEST_F(CatalogueStart, AnOlderCatalogueGetsTheNewerIndexesOnceWithItsRowsKept)
{
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("older"));
    testenv::createCatalogue(name);
    QString checksum;
    {
        auto c = testenv::connect(name);
        EXPECT_TRUE(store::missingDocumentIndexes(*c).isEmpty()); // the script makes them
        // Removing these three indexes makes the catalogue look older. The rows inserted next,
        // with NULL year and annotation in one of them, let the checksum show that making the
        // indexes changed no data.
        c->execute(QStringLiteral("ALTER TABLE documents DROP INDEX idx_fond_order, DROP INDEX idx_shelf, "
                                  "DROP INDEX idx_year"));
        c->execute(QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum, fond_id, year, annotation) "
                                  "VALUES ('Парад', '1', '2', '3', 1, 1945, 'Площадь'), ('Митинг', '1', '2', '4', 1, "
                                  "NULL, NULL)"));
        EXPECT_EQ(store::missingDocumentIndexes(*c).size(), 3);
        // CHECKSUM TABLE gives the table name and then the checksum, so column 1 is the checksum.
        store::Result r = c->query(QStringLiteral("CHECKSUM TABLE documents"));
        ASSERT_TRUE(r.next());
        checksum = r.text(1);
    }
    writeIni("[MySQL]\r\ndatabase=" + name.toLatin1() + "\r\n");
    {
        auto db = startUp();
        ASSERT_FALSE(db->ConnectFailed);
        // waits has counted only this first start so far.
        EXPECT_EQ(waits.size(), 1); // the user is told to wait while they are made
        EXPECT_TRUE(store::missingDocumentIndexes(db->MyServer).isEmpty());
        store::Result r = db->MyServer.query(QStringLiteral("CHECKSUM TABLE documents"));
        ASSERT_TRUE(r.next());
        EXPECT_EQ(r.text(1), checksum);
    }
    // A second start on the same catalogue; waits stays at 1, so no index work was announced this
    // time.
    auto again = startUp();
    ASSERT_FALSE(again->ConnectFailed);
    EXPECT_EQ(waits.size(), 1); // nothing to do the next time
}

// ---------------------------------------------------------------- Vorlan.ini

TEST(IniBytes, UnassignedBytesSurviveARewriteAndWriteFailuresNameTheFile)
{
    // Raw bytes go in, IniFile rewrites the file, and every line it did not touch is expected back
    // byte for byte, including the bare CR inside note. The read at 228 shows section and key
    // names match regardless of case.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vorlan.ini"));
    // A CR that ends no line is part of its line.
    const QByteArray original = "; \xD0\x98\xD0\xBC\xD1\x8F \x98\r\n[MySQL]\r\ndatabase=\xD0\x98\r\n[Other]\r\nkey=\x98\xFF\r\n"
                                "note=a\rb\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("mysql"), QStringLiteral("DATABASE"), {}), QStringLiteral("\u0420\uFFFD"));
    // Traced against the expected bytes below: the new key username goes right after the last line
    // of [MySQL]; the section [COMMON], absent from the file, is appended at the end after an
    // empty line; and the last line, which ended in a lone LF, now ends in CRLF.
    ini.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 800);
    ini.writeString(QStringLiteral("MySQL"), QStringLiteral("username"), QStringLiteral("Иван"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("; \xD0\x98\xD0\xBC\xD1\x8F \x98\r\n[MySQL]\r\ndatabase=\xD0\x98\r\nusername=\xC8\xE2\xE0\xED\r\n"
                                      "[Other]\r\nkey=\x98\xFF\r\nnote=a\rb\r\n\r\n[COMMON]\r\nWidth=800\r\n"));
    f.close();
    // The CR stays inside the value when it is read back, too.
    EXPECT_EQ(ini.readString(QStringLiteral("Other"), QStringLiteral("note"), {}), QStringLiteral("a\rb"));

    // A line end inside a value would cut it in two and put its rest on a line of its own.
    const auto fileBytes = [&path] {
        QFile g(path);
        return g.open(QIODevice::ReadOnly) ? g.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();
    // Each value holds an LF or a CR. Each write must throw an Error that names the file and the
    // key, and the file must stay as it was.
    for (const QString &value : {QStringLiteral("/home/a\n[MySQL]"), QStringLiteral("x\ry")}) {
        try {
            ini.writeString(QStringLiteral("Options"), QStringLiteral("ImportFolder"), value);
            ADD_FAILURE() << "written";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(path) && e.message().contains(QStringLiteral("ImportFolder")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(fileBytes(), before);

    // Text the code page cannot hold, and a file that cannot be written: the message names the file.
    try {
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("password"), QStringLiteral("日本"));
        ADD_FAILURE() << "written";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    // An IniFile can be made on a path whose folder does not exist; the failure comes only at the
    // write, and its message names the full path.
    IniFile blocked(dir.filePath(QStringLiteral("missing/Vorlan.ini")));
    try {
        blocked.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 1);
        ADD_FAILURE() << "written";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(dir.filePath(QStringLiteral("missing/Vorlan.ini")))) << e.message().toStdString();
    }
}

// From the expected results: font sizes are held within 8..13. Each side of a window is held
// between the minimum and the screen, and the minimum wins when the screen is smaller (a 640x480
// screen with a 700x450 minimum gives 700x480). An empty screen size leaves the size alone.
TEST(LayoutBounds, ValuesAreKeptWithinTheirLimits)
{
    EXPECT_EQ(layout::boundFontSize(1000), 13);
    EXPECT_EQ(layout::boundFontSize(-3), 8);
    EXPECT_EQ(layout::boundFontSize(10), 10);
    // A width of 100000 is cut to the screen's 1920, and a height of -5 is raised to the minimum
    // 450.
    EXPECT_EQ(layout::boundWindowSize({100000, -5}, {700, 450}, {1920, 1080}), QSize(1920, 450));
    EXPECT_EQ(layout::boundWindowSize({800, 600}, {700, 450}, {640, 480}), QSize(700, 480)); // the minimum wins
    EXPECT_EQ(layout::boundWindowSize({800, 600}, {700, 450}, {}), QSize(800, 600));
    EXPECT_EQ(layout::boundColumnWidth(2147483647), layout::kMaxColumnWidth);
    EXPECT_EQ(layout::boundColumnWidth(-1), layout::kMinColumnWidth);
    EXPECT_EQ(layout::boundNavWidth(-5, 900), layout::kMinNavWidth);
    // With 900 given as the second argument, 5000 is cut to 600, while 180 stays within range and
    // is kept.
    EXPECT_EQ(layout::boundNavWidth(5000, 900), 600);
    EXPECT_EQ(layout::boundNavWidth(180, 900), 180);
}

TEST_F(CatalogueStart, OutOfRangeLayoutValuesAreBoundedWhenReadAndWhenWritten)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("layout"));
    testenv::createCatalogue(name);
    // Every COMMON value is out of range, and the file ends in a comment line with a byte the code
    // page has no character for.
    writeIni("[MySQL]\r\ndatabase=" + name.toLatin1() + "\r\n[COMMON]\r\nWidth=2000000000\r\nHeight=-40\r\n"
             "Width1=2147483647\r\nWidth5=-9\r\nNavWidth=999999\r\nFontSize=1000\r\n; \x98\r\n");
    {
        // The ini is read only after this block, once the program has closed and been destroyed,
        // so the values checked are those written at shutdown.
        Program program(programDir);
        ASSERT_FALSE(program.DBMod->ConnectFailed);
        program.MainFrm->show();
        // Lets the show and layout events run before any size is read.
        QTest::qWait(20);
        const QSize screen = program.MainFrm->screen()->availableGeometry().size();
        // The width may go past the screen only as far as the window's minimum width.
        EXPECT_LE(program.MainFrm->width(), std::max(screen.width(), program.MainFrm->minimumWidth()));
        EXPECT_GE(program.MainFrm->height(), program.MainFrm->minimumHeight());
        EXPECT_EQ(program.MainFrm->fontSize(), 13);
        // The font-up action is off because the size already sits at the top bound of 13.
        EXPECT_FALSE(program.MainFrm->actFontUp->isEnabled());
        program.MainFrm->close();
    }
    const IniFile ini(iniPath());
    const QString common = QStringLiteral("COMMON");
    EXPECT_EQ(ini.readInteger(common, QStringLiteral("FontSize"), 0), 13);
    EXPECT_LT(ini.readInteger(common, QStringLiteral("Width"), 0), 100000);
    EXPECT_GT(ini.readInteger(common, QStringLiteral("Height"), 0), 0);
    EXPECT_LE(ini.readInteger(common, QStringLiteral("Width1"), 0), layout::kMaxColumnWidth);
    EXPECT_GE(ini.readInteger(common, QStringLiteral("Width5"), 0), layout::kMinColumnWidth);
    EXPECT_LE(ini.readInteger(common, QStringLiteral("NavWidth"), 0), ini.readInteger(common, QStringLiteral("Width"), 0));
    EXPECT_TRUE(iniBytes().contains("; \x98\r\n")); // the unassigned byte did not block the write
}

// ---------------------------------------------------------------- a full data folder

TEST(FullDisk, AWriteThatWouldNotFitIsRefusedAtOnceNamingTheFolder)
{
    // Free space is faked through the probe: a small row fits with the margin plus 1000 bytes free
    // and is refused with the margin less 1. A 1,000,000-byte image is expected to be refused even
    // with the margin plus exactly its length free.
    auto db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("full")));
    const QString folder = store::EmbeddedServer::dataDir();
    qint64 free = store::kWriteMargin + 1000; // room for small rows, not for an image
    // The probe captures free by reference, so each change to free changes the next answer.
    store::setFreeSpaceProbe([&free](const QString &) { return free; });
    // The destructor puts the real probe back on every exit, a failed ASSERT included, so later
    // tests see the real free space.
    struct Restore { ~Restore() { store::setFreeSpaceProbe({}); } } restore;

    db->myDocs.open();
    db->NewDocument(false, false);
    db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("small"));
    db->myDocs.post(); // fits
    // The id of the saved row, used for the photo insert below.
    const QVariant id = db->myDocs.value(QStringLiteral("id"));

    free = store::kWriteMargin - 1;
    db->NewDocument(false, false);
    db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("refused"));
    try {
        db->myDocs.post();
        ADD_FAILURE() << "saved";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(folder))) << e.message().toStdString();
    }
    EXPECT_EQ(db->myDocs.state(), store::DatasetState::Insert); // the typed row is kept for another try

    // An image larger than the room left: refused, nothing stored.
    free = store::kWriteMargin + 1'000'000;
    // A row of photos that points at the saved document.
    EXPECT_THROW(db->MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, image) VALUES (:id, :image)"),
                                      {{QStringLiteral("id"), id}, {QStringLiteral("image"), QByteArray(1'000'000, 'x')}}),
                 Error);
    store::Result photos = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM photos"));
    photos.next();
    EXPECT_EQ(photos.integer(0), 0);
    // Reading and deleting go on.
    EXPECT_NO_THROW(db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents")));

    // Room again: the same row goes in once.
    store::setFreeSpaceProbe({});
    db->myDocs.post();
    store::Result rows = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption = 'refused'"));
    rows.next();
    EXPECT_EQ(rows.integer(0), 1);
}
