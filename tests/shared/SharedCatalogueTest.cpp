/*
 * Tests for a catalogue on a shared server. Host text is parsed into connection parameters,
 * whether one server, a list or invalid input, and written back. Start-up reads Vorlan.ini, and
 * Cyrillic text and large images come back as stored. Oversized rows, TLS and table engines are
 * checked too. The helpers give each test a fresh catalogue name, read one number from a query and
 * add a posted document. Tests that change a global setting of the shared PrivateServer instance
 * restore it on every way out of the test.
 */
#include "PrivateServer.h"
#include "TestEnv.h"

#include "store/Catalogue.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using store::DatasetState;
using testenv::PrivateServer;

namespace {

// Each call returns a new name, cat_shared_1, cat_shared_2 and so on, so no two tests write into
// the same catalogue.
QString newCatalogueName()
{
    static int counter = 0;
    return QStringLiteral("cat_shared_%1").arg(++counter);
}

// Returns the first column of the first row, or -1 when the query gives no row; counts and lengths
// are never negative, so -1 stands out.
qint64 scalar(store::Connection &c, const QString &sql)
{
    store::Result r = c.query(sql);
    return r.next() ? r.integer(0) : -1;
}

// Posts a new document with the given caption and a fixed shelf mark; the id is read after post,
// so it is the one the server assigned.
int addDocument(TDBMod &db, const QString &caption)
{
    db.NewDocument(false, false);
    db.myDocs.setValue(QStringLiteral("caption"), caption);
    db.myDocs.setValue(QStringLiteral("fnum"), QStringLiteral("Р-12"));
    db.myDocs.post();
    return db.myDocs.value(QStringLiteral("id")).toInt();
}

} // namespace

TEST(HostText, ChoosesTheEmbeddedServerOrAServerOverTcp)
{
    // Port 0 means the text gave no port. Surrounding spaces are trimmed, so " LocalHost " stays
    // the embedded server, while any port, even after localhost, means TCP.
    const struct { const char *text; bool remote; const char *host; unsigned port; } cases[] = {
        {"", false, "", 0},
        {"localhost", false, "localhost", 0},
        {" LocalHost ", false, "LocalHost", 0},
        {"archive-srv", true, "archive-srv", 0},
        {"archive-srv:3307", true, "archive-srv", 3307},
        {"127.0.0.1:33060", true, "127.0.0.1", 33060},
        {"localhost:3306", true, "localhost", 3306}, // a port asks for TCP even on this PC
        {"[::1]:3307", true, "::1", 3307},
        {"fe80::1", true, "fe80::1", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        store::ConnectionParams p;
        store::applyHostText(p, QString::fromUtf8(c.text));
        EXPECT_EQ(p.remote, c.remote);
        EXPECT_EQ(p.host, QString::fromUtf8(c.host));
        EXPECT_EQ(p.port, c.port);
        // Writing the parsed parameters back with hostText and parsing that again must give the
        // same host and port, which makes hostText the exact inverse of applyHostText for every
        // valid case.
        store::ConnectionParams back;
        store::applyHostText(back, store::hostText(p));
        EXPECT_EQ(back.host, p.host);
        EXPECT_EQ(back.port, p.port);
    }
    // An empty port, a non-number, port 0, a port above 65535, a missing host and junk after a
    // bracketed address must each throw Error rather than leave a half-filled ConnectionParams.
    for (const char *bad : {"srv:", "srv:abc", "srv:0", "srv:70000", ":3306", "[::1]x"}) {
        SCOPED_TRACE(bad);
        store::ConnectionParams p;
        EXPECT_THROW(store::applyHostText(p, QString::fromUtf8(bad)), Error);
    }
}

TEST(HostText, ListsSeveralServersInTheOrderGiven)
{
    // The servers column is each parsed address joined with '|', and written is the canonical
    // text. In it, spaces around commas are normalised to ", " and a trailing comma is dropped, so
    // "db1," reads as the single server db1.
    const struct { const char *text; const char *servers; const char *written; } cases[] = {
        {"db1,db2:3307, [::1]:3308", "db1|db2:3307|[::1]:3308", "db1, db2:3307, [::1]:3308"},
        {" 10.0.0.1:3306 ,10.0.0.2:3306,", "10.0.0.1:3306|10.0.0.2:3306", "10.0.0.1:3306, 10.0.0.2:3306"},
        {"localhost:3306, 127.0.0.1:3307", "localhost:3306|127.0.0.1:3307", "localhost:3306, 127.0.0.1:3307"},
        {"fe80::1, fe80::2", "fe80::1|fe80::2", "fe80::1, fe80::2"},
        {"db1,", "db1", "db1"}, // one server reads as it always did
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        store::ConnectionParams p;
        store::applyHostText(p, QString::fromUtf8(c.text));
        // Every case in this table is a list or a named host, so it must always come out as a
        // remote connection.
        EXPECT_TRUE(p.remote);
        QStringList servers;
        for (const store::ServerAddress &server : store::serverList(p))
            servers << store::addressText(server);
        EXPECT_EQ(servers.join(u'|'), QString::fromUtf8(c.servers));
        EXPECT_EQ(store::hostText(p), QString::fromUtf8(c.written));
        store::ConnectionParams back;
        store::applyHostText(back, store::hostText(p));
        // The round trip must keep the whole server list, its order included, not only the first
        // host.
        EXPECT_EQ(store::serverList(back), store::serverList(p));
    }
    // The embedded server cannot be one of several; a wrong address is named.
    for (const char *bad : {"db1, localhost", "localhost,db2", "db1, db2:x", ",", " , "}) {
        SCOPED_TRACE(bad);
        store::ConnectionParams p;
        EXPECT_THROW(store::applyHostText(p, QString::fromUtf8(bad)), Error);
    }
}

// Start-up with Vorlan.ini naming a shared server: the catalogue opens there, and the embedded
// server's data folder is neither made nor locked (a workstation may have no room for one).
TEST(SharedStartup, OpensTheCatalogueOnTheServerWithoutTouchingTheDataFolder)
{
    // This test uses the shared server instance, which has no TLS.
    PrivateServer &server = PrivateServer::instance();
    const QString name = newCatalogueName();
    // Only the catalogue on the server is wanted here; the returned data module is dropped at
    // once.
    testenv::makeSharedDataModule(name); // the catalogue, made through the data module

    // The program folder holds nothing but the install script, so a "data" folder found later
    // could only have been made by the data module.
    QTemporaryDir dir;
    const QString programDir = dir.path() + QLatin1Char('/');
    QDir().mkpath(programDir + QStringLiteral("schema"));
    QFile::copy(testenv::programDir() + QStringLiteral("schema/install_db.sql"),
                programDir + QStringLiteral("schema/install_db.sql"));
    // Vorlan.ini is written in code page 1251 with CRLF line ends. The hostname carries a port,
    // which makes the connection remote over TCP.
    const auto writeIni = [&](const QString &password) {
        QFile ini(programDir + QStringLiteral("Vorlan.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(cp1251::encode(QStringLiteral("[MySQL]\r\nhostname=127.0.0.1:%1\r\nusername=%2\r\npassword=%3\r\n"
                                                "database=%4\r\n")
                                     .arg(server.port())
                                     .arg(PrivateServer::user(), password, name)));
    };

    writeIni(PrivateServer::password());
    {
        TDBMod db(programDir);
        int asked = 0;
        QStringList errors;
        // The first callback counts how often the connection dialog is asked for, and returning
        // false declines it. The second collects error messages, and the last two are left empty.
        db.DataModuleCreate({[&] { return ++asked, false; }, [&](const QString &m) { errors << m; }, {}, {}});
        EXPECT_FALSE(db.ConnectFailed) << errors.join(u'\n').toStdString();
        // With the right password the connection succeeds on its own, so the dialog must never be
        // asked for.
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(db.MyServer.params().remote);
        EXPECT_EQ(db.ImageQuality, 75);
        EXPECT_FALSE(QFileInfo::exists(programDir + QStringLiteral("data")));
    }

    // A wrong password: the dialog is asked; the password appears in no message.
    const QString wrong = QStringLiteral("не-тот-пароль");
    writeIni(wrong);
    {
        TDBMod db(programDir);
        int asked = 0;
        QStringList errors;
        // This dialog retries the connection itself and records the error's message and statement.
        // The checks below can then prove that neither of them carries the password.
        db.DataModuleCreate({[&] {
                                 ++asked;
                                 try {
                                     db.MyServer.connect();
                                 } catch (const DbError &e) {
                                     errors << e.message() << e.statement();
                                 }
                                 return false;
                             },
                             [&](const QString &m) { errors << m; },
                             {},
                             {}});
        EXPECT_TRUE(db.ConnectFailed);
        // Returning false from the only dialog call ends the attempts, leaving ConnectFailed set
        // after exactly one ask.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(errors.join(u'\n').contains(QStringLiteral("Access denied"))) << errors.join(u'\n').toStdString();
        EXPECT_FALSE(errors.join(u'\n').contains(wrong));
        // The server's own error log must not hold the password either, not just the messages the
        // program shows.
        EXPECT_FALSE(server.errorLog().contains(wrong));
        EXPECT_FALSE(QFileInfo::exists(programDir + QStringLiteral("data")));
    }
}

// Texts in every letter of the code page, and images up to the 32 MB limit, come back as stored.
TEST(SharedCatalogue, TextsAndLargeImagesRoundTrip)
{
    auto db = testenv::makeSharedDataModule(newCatalogueName());
    db->myDocs.open();
    // U+0410 to U+044F is a contiguous run of 64 letters, А to я. Ё, ё and the punctuation are
    // added because they lie outside that run.
    QString letters;
    for (char16_t c = u'А'; c <= u'я'; ++c)
        letters += QChar(c);
    letters += QStringLiteral("Ёё№«»—“”‘’…");
    const int id = addDocument(*db, letters);

    // The image is 31 MB plus 12345 bytes, below the 32 MB limit, and filled with a
    // position-dependent pattern so that a truncated or shifted chunk would not compare equal.
    QByteArray image(31 * 1024 * 1024 + 12345, Qt::Uninitialized);
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char((i * 7919) >> 3);
    db->myPhotos.open();
    db->myPhotos.append();
    db->myPhotos.setValue(QStringLiteral("image"), image);
    db->myPhotos.setValue(QStringLiteral("thumb"), QByteArray("thumb"));
    db->myPhotos.post();

    // A second connection with the same parameters reads what the server stored rather than what
    // the dataset still holds in memory.
    store::Connection reader;
    reader.setParams(db->MyServer.params());
    reader.connect();
    store::Result r = reader.query(QStringLiteral("SELECT d.caption, p.image FROM documents d JOIN photos p "
                                                  "ON p.doc_id = d.id WHERE d.id = %1").arg(id));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), letters);
    // A plain == is used so that a failure does not print 31 MB of bytes into the test log.
    EXPECT_TRUE(r.bytes(1) == image);
    // The collation is the catalogue's: a search ignores letter case in Cyrillic too.
    EXPECT_EQ(scalar(reader, QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption LIKE '%ЁЁ%'")), 1);
}

// A server whose packet limit is below a row: the save is refused with a plain message naming
// the limit, before anything is sent; the row keeps its values.
TEST(SharedCatalogue, ARowAboveTheServersPacketLimitIsRefusedPlainly)
{
    PrivateServer &server = PrivateServer::instance();
    // 4194304 bytes is 4 MiB. The Restore destructor puts 67108864, or 64 MiB, back even when an
    // assertion leaves the test early.
    server.admin(QStringLiteral("SET GLOBAL max_allowed_packet = 4194304"));
    struct Restore
    {
        PrivateServer &server;
        ~Restore() { server.admin(QStringLiteral("SET GLOBAL max_allowed_packet = 67108864")); }
    } restore{server};
    auto db = testenv::makeSharedDataModule(newCatalogueName());
    // The connection must report the limit the server had when the catalogue was opened.
    EXPECT_EQ(db->MyServer.maxPacket(), 4194304u);
    db->myDocs.open();
    addDocument(*db, QStringLiteral("Снимок"));
    db->myPhotos.open();
    db->myPhotos.append();
    // At 5 MiB the row is above the 4 MiB limit.
    const QByteArray image(5 * 1024 * 1024, 'x');
    db->myPhotos.setValue(QStringLiteral("image"), image);
    try {
        db->myPhotos.post();
        FAIL() << "a row above the packet limit was saved";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("max_allowed_packet"))) << e.message().toStdString();
        // The limit is shown in megabytes: 4194304 / 1048576 = 4.0.
        EXPECT_TRUE(e.message().contains(QStringLiteral("4.0 МБ"))) << e.message().toStdString();
    }
    EXPECT_EQ(db->myPhotos.state(), DatasetState::Insert);
    EXPECT_TRUE(db->myPhotos.value(QStringLiteral("image")).toByteArray() == image);
    // The connection is still usable, and a row within the limit goes through.
    db->myPhotos.setValue(QStringLiteral("image"), QByteArray(3 * 1024 * 1024, 'y'));
    db->myPhotos.post();
    EXPECT_EQ(scalar(db->MyServer, QStringLiteral("SELECT LENGTH(image) FROM photos")), 3 * 1024 * 1024);
}

TEST(SharedCatalogue, TlsIsUsedWhenTheServerOffersIt)
{
    PrivateServer::Options options;
    options.tls = true;
    // The test gets its own TLS-enabled server, separate from the plain shared instance.
    PrivateServer tls(options);
    store::Connection secure;
    secure.setParams(tls.params());
    secure.connect();
    EXPECT_FALSE(secure.tlsCipher().isEmpty());
    // The server's session status must name the same cipher the client reports; column 1 holds the
    // status value.
    store::Result r = secure.query(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(1), secure.tlsCipher());

    // A server without TLS is still reached.
    store::Connection plain;
    plain.setParams(PrivateServer::instance().params());
    plain.connect();
    EXPECT_TRUE(plain.tlsCipher().isEmpty());
}

// The catalogue's tables on a server are InnoDB with a primary key each, whatever engine the
// server would choose itself; one of another engine is told at start with the statement that
// mends it, and the catalogue opens all the same (on a single server it works as it is).
TEST(SharedCatalogue, TablesAreInnoDbWithKeysAndAnotherEngineIsToldAtStart)
{
    PrivateServer &server = PrivateServer::instance();
    // With Aria as the server default, tables made without an explicit engine would not be InnoDB.
    // The scope guard restores InnoDB however the test ends.
    server.admin(QStringLiteral("SET GLOBAL default_storage_engine = Aria"));
    auto restore = qScopeGuard([&] { server.admin(QStringLiteral("SET GLOBAL default_storage_engine = InnoDB")); });
    const QString name = newCatalogueName();
    auto made = testenv::makeSharedDataModule(name);
    // All 5 catalogue tables must be InnoDB despite the Aria default.
    EXPECT_EQ(scalar(made->MyServer, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                                   "TABLE_SCHEMA = DATABASE() AND ENGINE = 'InnoDB'")),
              5);
    EXPECT_TRUE(store::tablesWithoutPrimaryKey(made->MyServer).isEmpty());
    EXPECT_TRUE(store::clusterUnfitness(made->MyServer).isEmpty());
    // One table is switched to Aria after creation, so the start-up below meets a catalogue that
    // is not fully fit.
    made->MyServer.execute(QStringLiteral("ALTER TABLE topics ENGINE=Aria"));

    QTemporaryDir dir;
    TDBMod db(testenv::workstationFolder(dir.path(), server.params(name)));
    QStringList errors, warnings;
    // The fourth callback collects warnings; those do not stop the start-up the way errors do.
    db.DataModuleCreate({[] { return false; }, [&](const QString &m) { errors << m; }, {},
                         [&](const QString &m) { warnings << m; }});
    EXPECT_FALSE(db.ConnectFailed) << errors.join(u'\n').toStdString();
    // Only the changed table is warned about. Its warning names the mending statement with
    // database and table quoted, and the server address with its port.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("ALTER TABLE `%1`.`topics` ENGINE=InnoDB;").arg(name)))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("127.0.0.1:%1").arg(server.port()))) << warnings[0].toStdString();
}
