// Backup and restore on the embedded server: the script's shape, the round trip that gives the
// same backup again, and the files that must be refused.
#include "PrivateServer.h"
#include "ProgressWatch.h"
#include "ScriptedDialogs.h"
#include "SmallDisk.h"
#include "TestEnv.h"

#include "admin/Backup.h"
#include "admin/BackupGrammar.h"
#include "admin/Catalogues.h"
#include "admin/Restore.h"
#include "admin/forms/CataloguesFrm.h"
#include "store/Catalogue.h"
#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/IniFile.h"
#include "store/SampleCatalogue.h"
#include "ui/PlzWaitFrm.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QAction>
#include <QBuffer>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

namespace {

// Fills only the three shelf numbers, the list and the caption, leaving every other field at its
// default. That is enough to tell rows apart and to place them under fonds in the navigator.
sample::Document doc(const char *f, const char *o, const char *d, int list, const QString &caption)
{
    sample::Document x;
    x.fnum = QLatin1String(f);
    x.onum = QLatin1String(o);
    x.dnum = QLatin1String(d);
    x.list = list;
    x.caption = caption;
    return x;
}

// Gives an empty array when the file cannot be opened. A missing file then fails the comparison
// that follows instead of stopping the test here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates any earlier content, so each case starts from the given bytes alone.
// ASSERT_TRUE in a void helper only returns from this helper, and the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A noisy picture: its PNG does not compress, so the bytes pass a megabyte.
QByteArray noisePng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns an empty array when the archive cannot be opened. Otherwise it reads in 64 KiB chunks
// until gzread gives 0 at the end, or a negative count on error.
QByteArray gunzip(const QString &path)
{
    QByteArray bytes;
    gzFile in = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!in)
        return bytes;
    char buffer[64 * 1024];
    for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    gzclose(in);
    return bytes;
}

// A flat-colour 40×30 picture used as a thumbnail. The round-trip and hostile-file tests search
// the script for its hexadecimal form, so they rely on each call encoding to the same bytes as the
// stored one.
QByteArray smallJpeg()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Reads the single row of COUNT(*) without checking next(), so the table must exist.
qint64 count(store::Connection &c, const QString &table)
{
    store::Result r = c.query(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    r.next();
    return r.integer(0);
}

// Each test gets a freshly named database through its own data module. The ini file is removed
// before and after each test, so no saved choice of database carries over from one test to the
// next.
class Backup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("bk")));
        QFile::remove(db->iniPath());
    }
    void TearDown() override
    {
        // The window goes first, so the ini file is removed only after anything the window does
        // while being destroyed.
        window.reset();
        QFile::remove(db->iniPath());
    }

    // Backup and test files live in a temporary directory that is removed with the fixture.
    QString file(const QString &name) const { return dir.filePath(name); }
    store::ConnectionParams params() const { return db->MyServer.params(); }
    // Same server and credentials as the catalogue in use, pointed at another database, such as a
    // restored copy.
    store::ConnectionParams paramsOf(const QString &database) const
    {
        store::ConnectionParams p = params();
        p.database = database;
        return p;
    }
    // Every database on the server. Tests compare this list before and after to prove a restore
    // added exactly one database, or none.
    QStringList databases() { return db->MyServer.databaseNames(); }
    // The main window on the catalogue, editing allowed, with no question asked yet.
    void showMainWindow()
    {
        // The password is cleared before the window is built so no password question is asked. The
        // recorded dialogs are then cleared, so calls made while the window started are not
        // counted by the test.
        db->AccessPassword.clear();
        window = testenv::shownMainWindow(*db);
        dialogs.clear();
    }

    // Texts that break careless quoting, Cyrillic in the code page, images small and large.
    void fillAwkwardCatalogue()
    {
        // The rows below use quotes, backslashes, comment markers, line breaks, tabs and Cyrillic
        // letters. A writer or reader that quotes carelessly would change one of them on the way
        // back.
        store::Connection &c = db->MyServer;
        sample::Document d;
        d.fnum = QStringLiteral("Р-1");
        d.onum = QStringLiteral("1");
        d.dnum = QStringLiteral("2а");
        d.caption = QStringLiteral("Парад; \"кавычки\" и 'апострофы' \\ обратная черта -- не комментарий /* и это */");
        d.annotation = QStringLiteral("Строка 1\nСтрока 2\r\nТаб\tконец\\");
        d.author = QStringLiteral("Ёлкин Щ. Ъ.");
        d.year = 1945;
        d.month = 5;
        d.day = 9;
        sample::Document e;
        e.fnum = QStringLiteral("Р-1");
        e.onum = QStringLiteral("1");
        e.dnum = QStringLiteral("3");
        e.caption = QStringLiteral("Второй # тоже не комментарий");
        sample::insertDocuments(c, {d, e, doc("7", "2", "1", 4, QStringLiteral("Без изображения"))});
        // Ids are read back in id order, so id[0] is the document with the long caption and id[1]
        // is the one with the "#" caption.
        store::Result ids = c.query(QStringLiteral("SELECT id FROM documents ORDER BY id"));
        QList<qint64> id;
        while (ids.next())
            id << ids.integer(0);
        big = noisePng(700, 600);
        EXPECT_GT(big.size(), 1100 * 1024);
        // The length 10 is given explicitly because the literal begins with a NUL byte, and the
        // plain constructor would stop there at zero bytes.
        QByteArray withZeros("\0\x01';\\\"\n\r\x1a", 10);
        c.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (:d, :i, :t)"),
                  {{"d", id[0]}, {"i", big}, {"t", smallJpeg()}});
        // An empty thumbnail sits beside a short image full of quote, backslash, line-end and NUL
        // bytes.
        c.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (:d, :i, :t)"),
                  {{"d", id[1]}, {"i", withZeros}, {"t", QByteArray("")}});
        c.execute(QStringLiteral("INSERT INTO publications (doc_id, p_date, publication, notes) VALUES (:d, '1961-04-12', :p, NULL)"),
                  {{"d", id[0]}, {"p", QStringLiteral("«Правда», №1")}});
        // A root topic with parent 0 and one child under it. The child's name carries quotes and a
        // backslash.
        const qint64 root = sample::insertTopic(c, QStringLiteral("Война"), 0);
        sample::insertTopic(c, QStringLiteral("Победа 'и' \\ салют"), root);
        // The password holds a backslash and a quote. The command test later checks that this
        // exact text is restored as the access password.
        db->SaveSetting(QStringLiteral("password"), QStringLiteral("Пароль\\'"));
        // Enough rows under a text key to be read in several pages.
        for (int i = 0; i < 40; ++i)
            db->SaveSetting(QStringLiteral("Ключ '%1' \\ %2").arg(i).arg(i % 2 ? QStringLiteral("я") : QStringLiteral("Я")),
                            QString::number(i));
        // A deleted row leaves the counter ahead of the highest id: the restored table keeps it.
        c.execute(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES ('x', 0)"));
        // With topics numbered 1 and 2 above, the inserted 'x' takes id 3 and is deleted. The
        // table's counter then stands at 4 while the highest id is 2, and the round trip checks
        // that next id is 4.
        c.execute(QStringLiteral("DELETE FROM topics WHERE topic = 'x'"));
    }

    QTemporaryDir dir;
    // The data module owns the server connection, the settings and the ini path that every test
    // uses.
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TMainFrm> window;
    // The large picture put in by fillAwkwardCatalogue, kept to compare with the restored image
    // byte for byte.
    QByteArray big;
    // Answers file and message-box questions in place of the user and records each call, with its
    // text, caption, icon and buttons.
    ScriptedDialogs dialogs;
};

} // namespace

// An empty catalogue must still give all five table definitions, between the fixed header and
// trailer, with no INSERT. Restoring that script and backing up the result must give the same
// bytes again. This shows the restored definitions match the written ones.
TEST_F(Backup, EmptyCatalogueGivesTheTableDefinitionsAndRestores)
{
    admin::backupToFile(params(), file(QStringLiteral("empty.sql")));
    const QByteArray script = readAll(file(QStringLiteral("empty.sql")));
    EXPECT_TRUE(script.startsWith(admin::backupHeader()));
    EXPECT_TRUE(script.endsWith(admin::backupTrailer()));
    EXPECT_TRUE(script.contains("SET NAMES cp1251;"));
    for (const char *table : {"documents", "photos", "publications", "settings", "topics"}) {
        EXPECT_TRUE(script.contains(QByteArray("CREATE TABLE `") + table + '`')) << table;
        EXPECT_TRUE(script.contains(QByteArray("ALTER TABLE `") + table + "` DISABLE KEYS;")) << table;
    }
    // The engine and storage options are left out, so the definitions load on a server with other
    // table engines.
    EXPECT_FALSE(script.contains("ENGINE="));
    EXPECT_FALSE(script.contains("ROW_FORMAT="));
    EXPECT_FALSE(script.contains("PAGE_CHECKSUM="));
    EXPECT_FALSE(script.contains("INSERT"));

    // The restore creates a new database and returns its name. The catalogue in use is not
    // overwritten.
    const QString restored = admin::restoreBackup(params(), file(QStringLiteral("empty.sql")));
    EXPECT_NE(restored, params().database);
    admin::backupToFile(paramsOf(restored), file(QStringLiteral("again.sql")));
    EXPECT_EQ(readAll(file(QStringLiteral("again.sql"))), script);
}

TEST_F(Backup, ACopyMadeBeforeTheNewerIndexesComesBackWithThem)
{
    // Two documents give the restore rows to load alongside the definition being upgraded.
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, QStringLiteral("Первый")),
                                           doc("2", "1", "1", 2, QStringLiteral("Второй"))});
    // Dropping the two indexes gives the documents table the shape of an older catalogue. The
    // backup then carries no idx_year, and the restore must add the missing indexes back by
    // itself.
    db->MyServer.execute(QStringLiteral("ALTER TABLE documents DROP INDEX idx_shelf, DROP INDEX idx_year"));
    admin::backupToFile(params(), file(QStringLiteral("older.sql")));
    EXPECT_FALSE(readAll(file(QStringLiteral("older.sql"))).contains("idx_year"));

    auto copy = testenv::connect(admin::restoreBackup(params(), file(QStringLiteral("older.sql"))));
    EXPECT_TRUE(store::missingDocumentIndexes(*copy).isEmpty());
    EXPECT_EQ(count(*copy, QStringLiteral("documents")), 2);
}

TEST_F(Backup, RoundTripGivesTheSameBackupAndTheSameRows)
{
    // The awkward rows exercise quoting, binary values, the piecewise large image, paged keys and
    // the id counter all at once.
    fillAwkwardCatalogue();
    const QString first = file(QStringLiteral("first.sql"));
    admin::backupToFile(params(), first);
    const QByteArray script = readAll(first);

    // Windows-1251 text, hexadecimal binaries, the large image in pieces, keys off while loading.
    EXPECT_TRUE(script.contains(cp1251::encode(QStringLiteral("Ёлкин Щ. Ъ."))));
    EXPECT_TRUE(script.contains("0x" + smallJpeg().toHex().toUpper()));
    // The large image is assembled in the user variable @piece1 by repeated CONCAT, rather than
    // written as one literal.
    EXPECT_TRUE(script.contains("SET @piece1=CONCAT(@piece1,0x"));
    // The hexadecimal start of the big image followed directly by a quote would mean it was
    // written inside a quoted string.
    EXPECT_FALSE(script.contains(big.left(64).toHex().toUpper() + big.mid(64, 100).toHex().toUpper() + '\'')); // never quoted raw
    qsizetype longest = 0;
    int statements = 0;
    // The callback runs once per complete statement, with the statement's bytes. Here it keeps the
    // length of the longest and counts them all.
    admin::BackupGrammar grammar([&](QByteArrayView statement, qint64) {
        longest = std::max(longest, statement.size());
        ++statements;
    });
    // finish() ends the input. Without it, a statement still held incomplete at the end of the
    // feed would not be checked.
    EXPECT_NO_THROW({
        grammar.feed(script);
        grammar.finish();
    });
    // Every statement stays within 4096 bytes of the target size, so even a value over a megabyte
    // is split before it reaches the server.
    EXPECT_LT(longest, admin::kStatementTarget + 4096);
    EXPECT_GT(statements, 20);
    // The catalogue's own script splitter reads the same statements (hexadecimal, long ones).
    EXPECT_EQ(store::splitScript(cp1251::decode(script)).size(), statements);

    // Taken before the restore, so the count after it shows exactly one new database.
    const QStringList before = databases();
    const QString restored = admin::restoreBackup(params(), first);
    EXPECT_EQ(databases().size(), before.size() + 1);
    // The new name is the old name followed by an underscore and a suffix; its form is tested in
    // RestoredNameFitsAndIsUnique.
    EXPECT_TRUE(restored.startsWith(params().database + QLatin1Char('_')));

    auto copy = testenv::connect(restored);
    // Each of the five tables holds as many rows in the copy as in the original.
    for (const char *table : {"documents", "photos", "publications", "settings", "topics"})
        EXPECT_EQ(count(*copy, QLatin1String(table)), count(db->MyServer, QLatin1String(table))) << table;
    store::Result image = copy->query(QStringLiteral("SELECT image FROM photos ORDER BY doc_id LIMIT 1"));
    ASSERT_TRUE(image.next());
    // The picture written in pieces comes back equal to the original bytes.
    EXPECT_EQ(image.bytes(0), big);
    store::Result caption = copy->query(QStringLiteral("SELECT caption, annotation FROM documents ORDER BY id LIMIT 1"));
    ASSERT_TRUE(caption.next());
    EXPECT_EQ(caption.text(0), QStringLiteral("Парад; \"кавычки\" и 'апострофы' \\ обратная черта -- не комментарий /* и это */"));
    EXPECT_EQ(caption.text(1), QStringLiteral("Строка 1\nСтрока 2\r\nТаб\tконец\\"));

    const QString second = file(QStringLiteral("second.sql"));
    admin::backupToFile(paramsOf(restored), second);
    // A byte-identical second backup shows every row, definition and counter survived the restore
    // unchanged.
    EXPECT_EQ(readAll(second), script);

    // The id counter came along: the deleted topic's id is not given out again.
    copy->execute(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES ('новый', 0)"));
    EXPECT_EQ(copy->lastInsertId(), 4u);
}

// Written by the program's first version: a large value inserted with its first piece and the
// rest added by "UPDATE … CONCAT", the indexes of that time, the password as typed.
TEST_F(Backup, ABackupOfTheFirstVersionStillRestores)
{
    const QString path = file(QStringLiteral("first-version.sql"));
    // The fixture is stored gzip-compressed and unpacked into the temporary directory before use.
    writeFile(path, gunzip(QStringLiteral(TALVIRA_SOURCE_DIR "/tests/admin/data/backup-v1.sql.gz")));
    // Checks that the fixture really uses the UPDATE … CONCAT form for large values, so the test
    // covers that path and not only the current one.
    ASSERT_TRUE(readAll(path).contains("\nUPDATE `photos` SET `image`=CONCAT(`image`,0x"));

    auto copy = testenv::connect(admin::restoreBackup(params(), path));
    // Expected row counts of each table in the fixture.
    const QList<std::pair<const char *, int>> rows = {{"documents", 3}, {"photos", 2}, {"publications", 1}, {"topics", 2}, {"settings", 3}};
    for (const auto &[table, expected] : rows)
        EXPECT_EQ(count(*copy, QLatin1String(table)), expected) << table;
    // The expected image is rebuilt by formula: byte i is (i·7) mod 251. Its length is two pieces
    // plus 1000 bytes, so the value needs more than two pieces; for example byte 40 is 280 mod 251
    // = 29.
    QByteArray image(2 * admin::kBlobPiece + 1000, Qt::Uninitialized);
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = char((i * 7) % 251);
    store::Result photo = copy->query(QStringLiteral("SELECT image, thumb FROM photos WHERE doc_id = 1"));
    ASSERT_TRUE(photo.next());
    // Compared with == inside EXPECT_TRUE, so a failure does not print both large arrays.
    EXPECT_TRUE(photo.bytes(0) == image);
    EXPECT_EQ(photo.bytes(1), QByteArray("\0\x01';\\\"\n\r\x1a", 10));
    store::Result first = copy->query(QStringLiteral("SELECT caption, annotation, author FROM documents WHERE id = 1"));
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.text(0), QStringLiteral("Парад; \"кавычки\" и 'апострофы' \\ обратная черта -- не комментарий /* и это */"));
    EXPECT_EQ(first.text(1), QStringLiteral("Строка 1\nСтрока 2\r\nТаб\tконец\\"));
    EXPECT_EQ(first.text(2), QStringLiteral("Ёлкин Щ. Ъ."));
    store::Result password = copy->query(QStringLiteral("SELECT value FROM settings WHERE name = 'password'"));
    ASSERT_TRUE(password.next());
    EXPECT_EQ(password.text(0), QStringLiteral("Пароль-1"));
    // The fixture has only the indexes of its time; the restore adds the rest.
    EXPECT_TRUE(store::missingDocumentIndexes(*copy).isEmpty());
}

// Our backup loads into a stock server through the stock client, and the backup of that server
// (its own table definitions) restores here.
TEST_F(Backup, TheStockClientLoadsOursAndTheStockServersBackupRestoresHere)
{
    fillAwkwardCatalogue();
    const QString ours = file(QStringLiteral("ours.sql"));
    admin::backupToFile(params(), ours);
    const testenv::PrivateServer &stock = testenv::PrivateServer::instance();
    const QString database = QStringLiteral("cat_from_backup");
    // The empty target is created in cp1251, the code page the script's SET NAMES declares.
    stock.admin(QStringLiteral("DROP DATABASE IF EXISTS %1; CREATE DATABASE %1 CHARACTER SET cp1251").arg(database));
    QProcess client;
    client.setStandardInputFile(ours);
    // --no-defaults keeps the client from reading option files, so only the socket, the user and
    // the database given here apply.
    client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + stock.socket(),
                                             QStringLiteral("--user=root"), database});
    // Waits up to 120 seconds for the client to load the whole script.
    ASSERT_TRUE(client.waitForFinished(120000));
    // A non-zero exit prints the client's error output with the failure.
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

    const QString theirs = file(QStringLiteral("theirs.sql"));
    admin::backupToFile(stock.params(database), theirs);
    // The backup of the stock server equals ours byte for byte. The writer's output thus depends
    // on the tables' contents and definitions, not on which server holds them.
    EXPECT_EQ(readAll(theirs), readAll(ours));
    // The stock server's own table definitions restore back here with the same rows.
    auto copy = testenv::connect(admin::restoreBackup(params(), theirs));
    for (const char *table : {"documents", "photos", "publications", "settings", "topics"})
        EXPECT_EQ(count(*copy, QLatin1String(table)), count(db->MyServer, QLatin1String(table))) << table;
    // The stock server's database is dropped at the end.
    stock.admin(QStringLiteral("DROP DATABASE %1").arg(database));
}

TEST_F(Backup, ThirtyMegabyteImageComesBackWhole)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, QStringLiteral("Большой снимок"))});
    // 30 MiB of seeded random bytes. The size is a multiple of four, so fillRange's size/4 words
    // cover every byte.
    QByteArray image(30 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    // INSERT … SELECT gives one photo per document, and there is exactly one document here.
    db->MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, image) SELECT id, :i FROM documents"), {{"i", image}});
    admin::backupToFile(params(), file(QStringLiteral("big.sql")));
    const QString restored = admin::restoreBackup(params(), file(QStringLiteral("big.sql")));
    auto copy = testenv::connect(restored);
    store::Result r = copy->query(QStringLiteral("SELECT image FROM photos"));
    ASSERT_TRUE(r.next());
    EXPECT_TRUE(r.bytes(0) == image);
}

TEST_F(Backup, HostileFilesAreRefusedWithTheLineAndNoDatabaseChanges)
{
    fillAwkwardCatalogue();
    const QString catalogue = params().database;
    // A second catalogue with a single document. No hostile statement may reach it, and the
    // checksums below prove none did.
    const QString other = testenv::uniqueDatabaseName(QStringLiteral("other"));
    testenv::createCatalogue(other);
    sample::insertDocuments(*testenv::connect(other), {doc("9", "9", "9", 1, QStringLiteral("Чужой каталог"))});
    const QString full = file(QStringLiteral("full.sql"));
    admin::backupToFile(params(), full);
    const QByteArray script = readAll(full);
    const QString loadable = file(QStringLiteral("rows.txt"));
    // A file that a LOAD DATA statement could pull into a table if such a statement were run.
    writeFile(loadable, "intruder\tHOSTILE\n");

    // The names as they would be written with backticks inside a statement.
    const QByteArray cat = '`' + catalogue.toLatin1() + '`';
    const QByteArray otherDb = '`' + other.toLatin1() + '`';
    // The first line after the header, used as the place to insert commands among the opening
    // lines.
    const QByteArray opening = "SET FOREIGN_KEY_CHECKS = 0;\n";
    // The second document's caption as it appears in the cp1251 script, quotes included.
    const QByteArray second = cp1251::encode(QStringLiteral("'Второй # тоже не комментарий'"));
    const QByteArray thumb = "0x" + smallJpeg().toHex().toUpper();
    const auto lineAt = [&](qsizetype at) { return int(script.left(at).count('\n')) + 1; };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int line;
        QString expected; // a piece of the message after "Строка N: "
    };
    // A line of its own after the first occurrence of anchor (which ends a line).
    const auto lineAfter = [&](const char *name, const QByteArray &anchor, const QByteArray &line, const char *expected) {
        // Because the anchor ends with a line break, the inserted line starts at `at`, and
        // lineAt(at) is exactly the inserted line's number.
        const qsizetype at = script.indexOf(anchor) + anchor.size();
        return Case{name, script.left(at) + line + '\n' + script.mid(at), lineAt(at), QString::fromUtf8(expected)};
    };
    const auto replaced = [&](const char *name, const QByteArray &from, const QByteArray &to, const char *expected) {
        const qsizetype at = script.indexOf(from);
        // Reports a case whose text is not in the script, since indexOf would then give -1.
        EXPECT_GE(at, 0) << name;
        return Case{name, script.left(at) + to + script.mid(at + from.size()), lineAt(at), QString::fromUtf8(expected)};
    };
    // 37 is the length of the searched text with its line break. The offset lands just after that
    // line, so the cut file ends between statements.
    const qsizetype afterDocuments = script.indexOf("ALTER TABLE `documents` ENABLE KEYS;\n") + 37;
    // 5000 bytes past the start of the first piece's CONCAT, so the cut falls inside a statement.
    const qsizetype inPiece = script.indexOf("=CONCAT(@piece1") + 5000;
    // Each case pairs a damaged copy of the script with the line the refusal must name and the
    // start of the message after the line number. The cases cover forbidden commands, names
    // outside the catalogue, a table stored elsewhere, values that break out of their quotes,
    // malformed values, over-long lines, a cut or extended file and another program's script.
    QList<Case> cases = {
        lineAfter("executable comment", opening, "/*!40000 DROP DATABASE " + otherDb + " */;",
                  "недопустимая команда «/*!40000 DROP DATABASE"),
        lineAfter("update of the catalogue in use", "ALTER TABLE `documents` DISABLE KEYS;\n",
                  "UPDATE " + cat + ".documents SET caption = 'HOSTILE';", "недопустимое имя таблицы «`"),
        lineAfter("update among the opening lines", opening, "UPDATE " + cat + ".documents SET caption = 'HOSTILE';",
                  "недопустимая команда «UPDATE `"),
        replaced("insert into the catalogue in use", "INSERT INTO `topics` (", "INSERT INTO " + cat + ".`topics` (",
                 "недопустимое имя таблицы «`"),
        lineAfter("use", opening, "USE " + cat + ";", "недопустимая команда «USE `"),
        lineAfter("drop database", opening, "DROP DATABASE " + otherDb + ";", "недопустимая команда «DROP DATABASE"),
        lineAfter("grant", opening, "GRANT ALL PRIVILEGES ON *.* TO 'intruder'@'%';", "недопустимая команда «GRANT ALL"),
        lineAfter("set global", opening, "SET GLOBAL max_allowed_packet = 1024;", "недопустимая команда «SET GLOBAL"),
        lineAfter("load data", opening, "LOAD DATA INFILE '" + loadable.toUtf8() + "' INTO TABLE " + cat + ".settings;",
                  "недопустимая команда «LOAD DATA INFILE"),
        lineAfter("delimiter", opening, "DELIMITER ;;", "недопустимая команда «DELIMITER ;;»"),
        lineAfter("a table the catalogue does not have", opening + '\n', "DROP TABLE IF EXISTS `extra`;",
                  "недопустимое имя таблицы «`extra`;»"),
        replaced("a table kept elsewhere", ") DEFAULT CHARSET=cp1251",
                 ") ENGINE=CONNECT TABLE_TYPE=MYSQL CONNECTION='mysql://root@localhost/" + other.toLatin1()
                     + "/documents' DEFAULT CHARSET=cp1251",
                 "недопустимое определение таблицы «ENGINE=CONNECT"),
        replaced("a text that leaves its quotes", second, "'Второй'); DELETE FROM " + cat + ".documents; -- ",
                 "в строке меньше значений, чем столбцов"),
        replaced("a comment among the values", second, "'x' /*!, (SELECT 1) */", "недопустимое значение « /*!, (SELECT"),
        replaced("an escape the writer never writes", second, "'Второй \\q'", "недопустимое значение «'"),
        replaced("odd hexadecimal digits", thumb, thumb + 'A', "недопустимое значение «0x"),
        replaced("a NUL byte", second, QByteArray("'ab\0cd'", 7), "нулевой байт"),
        replaced("a line longer than the writer makes", thumb, "0x" + QByteArray(admin::kLongestLine, 'A'),
                 "строка длиннее"),
        {"cut inside a statement", script.left(inPiece), lineAt(inPiece), QStringLiteral("файл кончается раньше последней строки")},
        {"cut between statements", script.left(afterDocuments), lineAt(afterDocuments),
         QStringLiteral("файл кончается раньше последней строки")},
        {"text after the last line", script + "DROP DATABASE " + otherDb + ";\n", lineAt(script.size()),
         QStringLiteral("текст после последней строки резервной копии")},
        {"another program's script", "-- MySQL dump 10.19\nDROP DATABASE " + otherDb + ";\n", 1,
         QStringLiteral("файл не является резервной копией каталога: «-- MySQL dump")},
    };
    // Read whole, the file passes; the server refuses the statement: the new database goes again.
    Case refusedByTheServer = replaced("a value the column cannot hold", cp1251::encode(QStringLiteral("'Война',0)")),
                                       cp1251::encode(QStringLiteral("'Война',NULL)")), "Column 'parent_id' cannot be null");
    // The server refuses the whole statement, so the expected line is where the topics INSERT
    // begins, not where NULL was put.
    refusedByTheServer.line = lineAt(script.indexOf("INSERT INTO `topics`"));
    cases.append(refusedByTheServer);

    // "database.table checksum" for every table of every database, one a line.
    const auto checksums = [&] {
        // One "database.table checksum" entry per base table. Comparing the whole text shows any
        // change anywhere on the server.
        QStringList sums;
        store::Connection &c = db->MyServer;
        for (const QString &database : c.databaseNames()) {
            // The server's own schemas are skipped, leaving only the databases a restore could
            // touch.
            if (database == QLatin1String("information_schema") || database == QLatin1String("performance_schema"))
                continue;
            const QString quoted = store::Connection::quoteIdentifier(database);
            store::Result tables = c.query(QStringLiteral("SHOW FULL TABLES FROM ") + quoted);
            QStringList names;
            while (tables.next())
                if (tables.text(1) == QLatin1String("BASE TABLE"))
                    names << tables.text(0);
            for (const QString &t : names) {
                store::Result sum = c.query(QStringLiteral("CHECKSUM TABLE ") + quoted + '.' + store::Connection::quoteIdentifier(t));
                // If CHECKSUM gives no row, the entry ends with an empty text.
                sums << database + '.' + t + ' ' + (sum.next() ? sum.text(1) : QString());
            }
        }
        return sums.join('\n').toStdString();
    };
    const std::string before = databases().join(' ').toStdString();
    const std::string sums = checksums();
    // Both catalogues must appear in the snapshot, so the comparisons in the loop really cover
    // them.
    ASSERT_NE(sums.find(catalogue.toStdString() + ".documents "), std::string::npos);
    ASSERT_NE(sums.find(other.toStdString() + ".documents "), std::string::npos);
    // Every case is written to the same path and must be refused with an Error. The list of
    // databases and every checksum must then match the snapshot. This includes the server-refused
    // case, where a database had already been created and has to be gone again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("hostile.sql"));
        writeFile(path, c.bytes);
        try {
            admin::restoreBackup(params(), path);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            // The message names the file in native form and the line, then the expected start of
            // the reason.
            const QString expected = QStringLiteral("Каталог не восстановлен из файла %1.\nСтрока %2: %3")
                                         .arg(QDir::toNativeSeparators(path))
                                         .arg(c.line)
                                         .arg(c.expected);
            EXPECT_TRUE(e.message().startsWith(expected)) << e.message().toStdString();
            // Every refusal ends by saying the current catalogue was not changed.
            EXPECT_TRUE(e.message().endsWith(QStringLiteral(".\nТекущий каталог не изменён."))) << e.message().toStdString();
        }
        EXPECT_EQ(databases().join(' ').toStdString(), before);
        EXPECT_EQ(checksums(), sums);
    }
}

TEST_F(Backup, FullDiskKeepsTheOldFileAndLeavesNoTemporaryOne)
{
    fillAwkwardCatalogue();
    const QString path = file(QStringLiteral("kept.sql"));
    writeFile(path, "the previous backup");

    // The file size limit makes the write fail as a full disk does (EFBIG instead of ENOSPC).
    rlimit old{};
    // The old limit is kept so it can be put back after the backup.
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding the file size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, the signal instead makes the write fail with EFBIG.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 256 KiB, well below the size of the backup of the awkward catalogue.
    small.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    QString message;
    try {
        admin::backupToFile(params(), path);
    } catch (const Error &e) {
        message = e.message();
    }
    // Limit and handler are put back before the checks, so the remaining tests write files
    // normally.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    // The message is the backup prefix followed by the shared file-error text for EFBIG on
    // writing.
    EXPECT_EQ(message, QStringLiteral("Резервная копия не создана. ") + store::fileErrorMessage(path, EFBIG, store::FileAccess::Write));
    // The earlier file keeps its content, and the directory holds no file but it, so nothing
    // temporary is left beside it.
    EXPECT_EQ(readAll(path), QByteArray("the previous backup"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.sql")});
}

// A real small disk: a backup that does not fit says so, naming the file, and leaves nothing; a
// read-only disk and a backup that cannot be read are told the same way.
TEST_F(Backup, AFullOrReadOnlyDiskIsToldNamingTheFile)
{
    fillAwkwardCatalogue();
    testenv::SmallDisk disk;
    REQUIRE_MOUNTED(disk);
    const QString path = disk.filePath(QStringLiteral("копия.sql"));
    // Returns the message of a thrown Error. If nothing is thrown it returns "(no error)", so a
    // missing error shows as a mismatched text.
    const auto messageOf = [&](const std::function<void()> &action) {
        try {
            action();
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    EXPECT_EQ(messageOf([&] { admin::backupToFile(params(), path); }),
              QStringLiteral("Резервная копия не создана. Недостаточно места на диске для файла «%1». Освободите место на "
                             "диске и повторите.")
                  .arg(path));
    // The failed backup leaves the small disk without any file.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList());

    // The second argument makes this disk read-only, so the write fails with EROFS.
    testenv::SmallDisk readOnly(QStringLiteral("1m"), true);
    REQUIRE_MOUNTED(readOnly);
    const QString there = readOnly.filePath(QStringLiteral("копия.sql"));
    EXPECT_EQ(messageOf([&] { admin::backupToFile(params(), there); }),
              QStringLiteral("Резервная копия не создана. ") + store::fileErrorMessage(there, EROFS, store::FileAccess::Write));

    // Restore reads a file: a folder given in its place is named as such, and nothing is made.
    const QStringList before = databases();
    // A folder given as the backup to restore is named in the message, and the database list stays
    // as it was.
    EXPECT_EQ(messageOf([&] { admin::restoreBackup(params(), disk.path()); }),
              QStringLiteral("«%1» — это папка, а не файл.").arg(disk.path()));
    EXPECT_EQ(databases(), before);
}

TEST_F(Backup, TheFileIsForItsOwnerAlone)
{
    // With umask 002 a new file would be group-writable, and the earlier file is given 0664 as
    // well. The check below then shows the writer sets 0600 whatever the umask and whatever mode
    // the earlier file had.
    const mode_t umask = ::umask(002);
    const QString older = file(QStringLiteral("older.sql"));
    writeFile(older, "the previous backup");
    ::chmod(QFile::encodeName(older).constData(), 0664);
    admin::backupToFile(params(), older);
    const QString fresh = file(QStringLiteral("fresh.sql"));
    admin::backupToFile(params(), fresh);
    ::umask(umask);
    for (const QString &path : {older, fresh}) {
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the permission bits are compared; 0600 means read and write for the owner and
        // nothing for anyone else.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << path.toStdString();
    }
}

TEST_F(Backup, CommandsWriteRestoreAndSwitchTheCatalogue)
{
    fillAwkwardCatalogue();
    TPlzWaitFrm wait;
    // Registering the wait window lets the commands show and hide it. Its visibility is checked
    // after each command.
    ui::shared().plzWaitFrm = &wait;
    showMainWindow();

    // A failed backup: the error is shown, the wait window goes, no success message.
    dialogs.answerFile(file(QStringLiteral("no/such/folder/x.sql")));
    window->actBackup->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Резервная копия не создана. Папка «%1» не найдена: файл «%2» не записан.")
                                              .arg(file(QStringLiteral("no/such/folder")), file(QStringLiteral("no/such/folder/x.sql"))));
    EXPECT_FALSE(wait.isVisible());

    // A name without extension gets ".sql".
    dialogs.clear();
    dialogs.answerFile(file(QStringLiteral("copy")));
    window->actBackup->trigger();
    // The first recorded call is the save-file question, with its filter.
    ASSERT_EQ(dialogs.calls()[0].filter, QStringLiteral("Резервные копии (*.sql)"));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Резервная копия успешно создана"));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Резервное копирование"));
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Information);
    EXPECT_FALSE(wait.isVisible());
    ASSERT_TRUE(QFile::exists(file(QStringLiteral("copy.sql"))));

    // The restore moves the program to the new database and records it; the old one stays.
    const QString old = params().database;
    // Emptying the current catalogue shows that the three documents seen after the restore come
    // from the new database.
    db->MyServer.execute(QStringLiteral("DELETE FROM documents"));
    db->myDocs.refresh();
    EXPECT_EQ(db->myDocs.recordCount(), 0);
    dialogs.clear();
    dialogs.answerFile(file(QStringLiteral("copy.sql")));
    window->actRestore->trigger();
    // The first message is the question before restoring, the second reports the result.
    ASSERT_EQ(dialogs.messages().size(), 2); // the question first
    const QString restored = params().database;
    EXPECT_NE(restored, old);
    EXPECT_TRUE(dialogs.messages()[1].text.contains(restored));
    // The ini file now names the restored database, so the choice is recorded.
    EXPECT_EQ(IniFile(db->iniPath()).readString(QStringLiteral("MySQL"), QStringLiteral("database"), {}), restored);
    EXPECT_TRUE(databases().contains(old));
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    // The access password comes from the restored settings, with its backslash and quote intact.
    EXPECT_EQ(db->AccessPassword, QStringLiteral("Пароль\\'"));
    // Under the navigator's first root item there are exactly two fonds.
    EXPECT_EQ(window->navigator().model().rowCount(window->navigator().model().index(0, 0)), 2); // fonds Р-1 and 7
    EXPECT_FALSE(wait.isVisible());

    // A refused file leaves the program where it is.
    writeFile(file(QStringLiteral("bad.sql")), "SELEC 1;");
    dialogs.clear();
    dialogs.answerFile(file(QStringLiteral("bad.sql")));
    window->actRestore->trigger();
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_TRUE(dialogs.messages()[1].text.contains(QStringLiteral("Строка 1: файл не является резервной копией каталога")))
        << dialogs.messages()[1].text.toStdString();
    EXPECT_EQ(params().database, restored);
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    // The shared pointer is cleared before the local wait window is destroyed at the end of the
    // test.
    ui::shared().plzWaitFrm = nullptr;
}

TEST_F(Backup, StopLeavesNoBackupFileAndNoHalfRestoredCatalogue)
{
    // Forty megabytes of pictures: long enough to be stopped on the way.
    QList<sample::Document> documents;
    // Forty documents, each given a 1 MiB random picture below, so writing takes long enough to be
    // stopped.
    for (int i = 1; i <= 40; ++i)
        documents << doc("1", "1", "1", i, QStringLiteral("Снимок %1").arg(i));
    sample::insertDocuments(db->MyServer, documents);
    QRandomGenerator random(11);
    QByteArray picture(1024 * 1024, Qt::Uninitialized);
    store::Result ids = db->MyServer.query(QStringLiteral("SELECT id FROM documents"));
    while (ids.next()) {
        // Each picture is refilled with fresh random words, so no two compress alike.
        random.fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
        db->MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (:d, :i, :t)"),
                             {{"d", ids.integer(0)}, {"i", picture}, {"t", smallJpeg()}});
    }
    showMainWindow();

    // Stopped a third of the way: no file, not even the temporary one beside it.
    const QString path = file(QStringLiteral("копия.sql"));
    {
        ProgressWatch watch(300);
        dialogs.answerFile(path);
        window->actBackup->trigger();
        EXPECT_TRUE(watch.pressedStop);
        EXPECT_EQ(watch.caption, QStringLiteral("Резервное копирование"));
        // The progress window must be seen at least three times while the backup runs, as the
        // message says.
        EXPECT_GE(watch.looks, 3) << "the window kept running while the backup was written";
    }
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Создание резервной копии остановлено, файл не записан."));
    // QDir::Hidden also lists a hidden temporary file, so none may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Left to run, the same backup is written whole, its progress counted.
    {
        ProgressWatch watch;
        dialogs.clear();
        dialogs.answerFile(path);
        window->actBackup->trigger();
        // The progress value passed zero, and Stop was not pressed.
        EXPECT_GT(watch.highest, 0);
        EXPECT_FALSE(watch.pressedStop);
    }
    // The whole file was written; it ends with the trailer.
    ASSERT_TRUE(readAll(path).endsWith(admin::backupTrailer()));

    // A restore stopped while its statements run leaves no new database, and the catalogue in
    // use is the one it was.
    const QStringList before = databases();
    const QString current = params().database;
    {
        ProgressWatch watch(700); // past the reading of the file, into the statements
        dialogs.clear();
        dialogs.answerFile(path);
        window->actRestore->trigger();
        EXPECT_TRUE(watch.pressedStop);
        EXPECT_EQ(watch.caption, QStringLiteral("Восстановление каталога"));
    }
    // The last message says the restore was stopped and the current catalogue kept.
    EXPECT_EQ(dialogs.messages().last().text, QStringLiteral("Восстановление остановлено. Текущий каталог не изменён."));
    EXPECT_EQ(databases(), before);
    EXPECT_EQ(params().database, current);
    // The catalogue in use still shows its forty documents.
    EXPECT_EQ(db->myDocs.recordCount(), 40);
}

TEST_F(Backup, RestoreAsksFirstAndThePreviousCatalogueComesBackOrGoes)
{
    fillAwkwardCatalogue();
    window = std::make_unique<TMainFrm>();
    window->setDataModule(*db);
    // A fixed screen size keeps the window's layout the same on every machine.
    window->screenSize = [] { return QSize(1920, 1080); };
    db->AccessPassword.clear();
    window->show();
    QApplication::processEvents();
    admin::backupToFile(params(), file(QStringLiteral("copy.sql")));
    const QString old = params().database;
    const QStringList before = databases();
    // Shows the Catalogue menu once and closes it, so the action's state is read after whatever
    // runs when the menu opens.
    const auto openCatalogueMenu = [&] {
        QMenu *menu = window->findChild<QMenu *>(QStringLiteral("mnuCatalogue"));
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        menu->close();
    };
    openCatalogueMenu();
    // Before any restore there is no previous catalogue to offer.
    EXPECT_FALSE(window->actPreviousCatalogue->isEnabled());

    // The question says what will happen; No leaves everything as it was.
    dialogs.clear();
    dialogs.answerFile(file(QStringLiteral("copy.sql")));
    // The restore question is answered No.
    dialogs.answerButton(QMessageBox::No);
    window->actRestore->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1);
    const ScriptedDialogs::Call question = dialogs.messages()[0];
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    // The question says the copy becomes a new catalogue, that the old one stays unchanged, and
    // names the menu command that leads back.
    EXPECT_TRUE(question.text.contains(QStringLiteral("как новый каталог, и программа перейдёт к нему")));
    EXPECT_TRUE(question.text.contains(QStringLiteral("«%1» останется без изменений").arg(old)));
    const QString wayBack = QStringLiteral("Вернуться к каталогу «%1»").arg(old);
    EXPECT_TRUE(question.text.contains(QStringLiteral("«%1» меню «Каталог»").arg(wayBack))) << question.text.toStdString();
    EXPECT_EQ(databases(), before);
    EXPECT_EQ(params().database, old);

    // Yes: restored and moved to; the menu offers the way back by name.
    dialogs.clear();
    dialogs.answerFile(file(QStringLiteral("copy.sql")));
    dialogs.answerButton(QMessageBox::Yes);
    window->actRestore->trigger();
    const QString restored = params().database;
    ASSERT_NE(restored, old);
    openCatalogueMenu();
    EXPECT_TRUE(window->actPreviousCatalogue->isEnabled());
    // Ampersands are stripped because they mark menu shortcuts. The remaining text must equal the
    // command the question named.
    EXPECT_EQ(QString(window->actPreviousCatalogue->text()).remove(u'&'), wayBack) << "the command the question named";
    EXPECT_TRUE(dialogs.messages().last().text.contains(wayBack));

    // The restored copy loses one document. Going back must then show the untouched three of the
    // old catalogue.
    db->MyServer.execute(QStringLiteral("DELETE FROM documents WHERE caption LIKE 'Второй%'"));
    dialogs.clear();
    dialogs.answerButton(QMessageBox::Yes);
    window->actPreviousCatalogue->trigger();
    EXPECT_EQ(params().database, old);
    EXPECT_EQ(IniFile(db->iniPath()).readString(QStringLiteral("MySQL"), QStringLiteral("database"), {}), old);
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    openCatalogueMenu();
    // Once back, the same action leads to the restored catalogue again.
    EXPECT_TRUE(window->actPreviousCatalogue->text().contains(restored)) << "the way back leads forth again";

    // The catalogues window lists both with size and date; the one in use cannot be deleted,
    // the restored one can, after a question whose default is No.
    bool shown = false;
    // The catalogues window is modal, so trigger() does not return until it closes. The timer
    // fires every 10 ms inside that loop and acts once the form is the active modal widget.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        auto *form = qobject_cast<TCataloguesFrm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        watch.stop();
        shown = true;
        // Finds a row by the database name kept in the first column's UserRole data; -1 when
        // absent.
        const auto rowOf = [&](const QString &name) {
            for (int r = 0; r < form->grCatalogues->rowCount(); ++r)
                if (form->grCatalogues->item(r, 0)->data(Qt::UserRole).toString() == name)
                    return r;
            return -1;
        };
        const int current = rowOf(old), other = rowOf(restored);
        ASSERT_GE(current, 0);
        ASSERT_GE(other, 0);
        EXPECT_TRUE(form->grCatalogues->item(current, 0)->text().endsWith(QStringLiteral("(открыт)")));
        // A size is an integer with at most one decimal after a comma, then bytes, KB or MB in
        // Russian.
        EXPECT_TRUE(form->grCatalogues->item(other, 1)->text().contains(
            QRegularExpression(QStringLiteral("^[0-9]+(,[0-9])? (байт|КБ|МБ)$"))))
            << form->grCatalogues->item(other, 1)->text().toStdString();
        EXPECT_EQ(form->grCatalogues->item(other, 2)->text().size(), 16); // dd.MM.yyyy HH:mm
        // Delete stays disabled until the restored row is clicked.
        EXPECT_FALSE(form->btnDelete->isEnabled());
        form->grCatalogues->setFocus();
        const QRect cell = form->grCatalogues->visualRect(form->grCatalogues->model()->index(other, 1));
        QTest::mouseClick(form->grCatalogues->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(form->btnDelete->isEnabled());
        dialogs.clear();
        dialogs.answerButton(QMessageBox::Yes);
        QTest::mouseClick(form->btnDelete, Qt::LeftButton);
        ASSERT_EQ(dialogs.messages().size(), 1);
        // The delete question defaults to No, so pressing Enter deletes nothing.
        EXPECT_EQ(dialogs.messages()[0].defaultButton, QMessageBox::No);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("Удалить каталог «%1»").arg(restored)));
        EXPECT_EQ(rowOf(restored), -1);
        // Closing the form ends its modal loop, and trigger() returns.
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
    });
    watch.start(10);
    window->actCatalogues->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(databases().contains(restored));
    EXPECT_TRUE(databases().contains(old));
    // With the restored catalogue deleted, there is no previous catalogue left to go back to.
    EXPECT_FALSE(window->actPreviousCatalogue->isEnabled());
    // Nor can the catalogue in use go by any other way.
    EXPECT_THROW(admin::deleteCatalogue(db->MyServer, old, old), Error);
    EXPECT_TRUE(databases().contains(old));
}

TEST(BackupScript, TableDefinitionLosesOnlyTheEngineOptions)
{
    // The COMMENT texts contain "ENGINE=" inside quotes, and those must survive. Only the table
    // options outside quotes are removed.
    const QByteArray create = "CREATE TABLE `t` (\n  `a` int(11) NOT NULL COMMENT 'ENGINE=x (y)',\n  PRIMARY KEY (`a`)\n)"
                              " ENGINE=Aria AUTO_INCREMENT=5 DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci"
                              " PAGE_CHECKSUM=1 ROW_FORMAT=PAGE TRANSACTIONAL=1 COMMENT='ENGINE=z'";
    // ENGINE, PAGE_CHECKSUM, ROW_FORMAT and TRANSACTIONAL are dropped. AUTO_INCREMENT, the
    // character set, the collation and the table comment stay, in their order.
    EXPECT_EQ(admin::portableTableDefinition(create),
              QByteArray("CREATE TABLE `t` (\n  `a` int(11) NOT NULL COMMENT 'ENGINE=x (y)',\n  PRIMARY KEY (`a`)\n)"
                         " AUTO_INCREMENT=5 DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci COMMENT='ENGINE=z'"));
}

TEST(BackupScript, RestoredNameFitsAndIsUnique)
{
    const QDateTime when(QDate(2026, 12, 12), QTime(19, 5, 7));
    // The name is the database name, an underscore, the date as yyyyMMdd, an underscore and the
    // time as HHmmss.
    EXPECT_EQ(admin::restoredDatabaseName(QStringLiteral("rirovozazav"), {}, when), QStringLiteral("rirovozazav_20261212_190507"));
    // When that name is already in the given list, "_2" is appended.
    EXPECT_EQ(admin::restoredDatabaseName(QStringLiteral("a"), {QStringLiteral("a_20261212_190507")}, when),
              QStringLiteral("a_20261212_190507_2"));
    // A 64-character base still gives a name of at most 64 characters.
    EXPECT_LE(admin::restoredDatabaseName(QString(64, QLatin1Char('x')), {}, when).size(), 64);
}
