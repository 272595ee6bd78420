// Documents an import has made but not yet finished carry a mark that names the connection making
// them. A workstation that starts settles what killed imports left, and must not take the
// documents of an import that another workstation is running at that moment.
#include "../images/ImageFixtures.h"
#include "PrivateServer.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/Program.h"
#include "images/ImageCodec.h"
#include "intake/Import.h"
#include "store/DBMod.h"
#include "store/IniFile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The documents as "caption:file", file being 1 once finished.
QStringList documents(store::Connection &c)
{
    store::Result r = c.query(QStringLiteral("SELECT caption, file FROM documents ORDER BY id"));
    QStringList rows;
    while (r.next())
        rows << r.text(0) + QLatin1Char(':') + (r.integer(1) == 1 ? QStringLiteral("done") : QStringLiteral("marked"));
    return rows;
}

} // namespace

TEST(ImportMarks, AStartElsewhereLeavesARunningImportAloneAndSettlesWhatAGoneOneLeft)
{
    static int counter = 0;
    const QString name = QStringLiteral("cat_marks_%1").arg(++counter);
    std::unique_ptr<TDBMod> importing = testenv::makeSharedDataModule(name);
    importing->StartDate = QDate::currentDate();
    importing->myDocs.open();

    // The import in the middle of its run: a file done (its mark cleared only at the end of the
    // run), and the next file's row posted, its image not stored yet.
    QTemporaryDir folder;
    CodecParams params;
    params.applyQuality(80);
    const QString file = folder.filePath(QStringLiteral("Ф.1.Оп.1.Д.1.Л.1.Сделан.jpg"));
    fixtures::writeFile(file, images::encodeJpeg(fixtures::testImage(64, 48), params));
    images::addDocumentFromFile(*importing, file, QString());
    importing->MyServer.execute(QStringLiteral("INSERT INTO documents (caption, file) VALUES ('В работе', :mark)"),
                                {{QStringLiteral("mark"), images::importMark(*importing)}});
    const QStringList running = {QStringLiteral("Сделан. :marked"), QStringLiteral("В работе:marked")};
    ASSERT_EQ(documents(importing->MyServer), running);

    // Another workstation starts on the same catalogue.
    QTemporaryDir programDir;
    const QString dir = programDir.path() + QLatin1Char('/');
    {
        IniFile ini(dir + QStringLiteral("Vorlan.ini"));
        const store::ConnectionParams p = importing->MyServer.params();
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("hostname"), store::hostText(p));
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("username"), p.user);
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("password"), p.password);
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("database"), name);
    }
    ScriptedDialogs dialogs;
    {
        Program starting(dir);
        ASSERT_FALSE(starting.DBMod->ConnectFailed);
        EXPECT_EQ(documents(starting.DBMod->MyServer), running);
        // Its own import (of an empty folder) settles no more than its start did.
        QTemporaryDir empty;
        images::RunImport(*starting.DBMod, empty.path(), true, QString(), {});
        EXPECT_EQ(documents(starting.DBMod->MyServer), running);
    }

    // The importing workstation is killed: its connection goes, and the next start settles its
    // marks: the finished document stays, the one without its image goes.
    importing->MyServer.close();
    QStringList settled;
    QElapsedTimer waited;
    waited.start();
    // The server ends a connection's session a moment after the client has gone.
    while (waited.elapsed() < 10000) {
        Program next(dir);
        ASSERT_FALSE(next.DBMod->ConnectFailed);
        settled = documents(next.DBMod->MyServer);
        if (settled != running)
            break;
        QThread::msleep(100);
    }
    EXPECT_EQ(settled, QStringList({QStringLiteral("Сделан. :done")}));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

namespace {

qint64 sessionStatus(store::Connection &c, const char *name)
{
    store::Result r = c.query(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)));
    return r.next() ? r.integer(1) : -1;
}

// A folder of small photographs named by the convention, sheets 1..count of one unit.
QString photoFolder(QTemporaryDir &folder, int count)
{
    CodecParams params;
    params.applyQuality(80);
    for (int sheet = 1; sheet <= count; ++sheet)
        fixtures::writeFile(folder.filePath(QStringLiteral("Ф.1.Оп.1.Д.1.Л.%1.Снимок.jpg").arg(sheet)),
                            images::encodeJpeg(fixtures::testImage(32 + sheet, 24), params));
    return folder.path();
}

} // namespace

TEST(ImportMarks, AreAskedOncePerSessionAndAgainAfterAReconnection)
{
    std::unique_ptr<TDBMod> importing = testenv::makeSharedDataModule(QStringLiteral("cat_marks_session"));
    importing->StartDate = QDate::currentDate();
    importing->myDocs.open();
    store::Connection &server = importing->MyServer;

    // In a fresh session the mark is asked once (the connection's number and its lock), and
    // not again for the next documents, nor by a run of twelve files.
    server.connect();
    std::vector<qint64> selects;
    qint64 before = sessionStatus(server, "Com_select");
    const int mark = images::importMark(*importing);
    selects.push_back(sessionStatus(server, "Com_select") - before);
    before = sessionStatus(server, "Com_select");
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(images::importMark(*importing), mark);
    selects.push_back(sessionStatus(server, "Com_select") - before);
    EXPECT_EQ(selects, std::vector<qint64>({2, 0}));
    QTemporaryDir twelve;
    EXPECT_EQ(images::RunImport(*importing, photoFolder(twelve, 12), false, QString(), {}).imported, 12);
    EXPECT_EQ(images::importMark(*importing), mark);

    // The connection is killed from another one in the middle of a run: the import goes on in
    // a new session, whose documents carry its own mark, held by its own lock.
    store::Connection observer;
    observer.setParams(server.params());
    observer.connect();
    QTemporaryDir eight;
    const QString folder = photoFolder(eight, 8);
    QStringList marks; // each new document's mark, and whether the connection it names holds its lock
    images::ImportProgress progress;
    progress.advanced = [&](qsizetype done, const QString &) {
        store::Result last = observer.query(QStringLiteral(
            "SELECT file, IS_USED_LOCK(CONCAT('talvira.import.', -file)) = -file FROM documents ORDER BY id DESC LIMIT 1"));
        ASSERT_TRUE(last.next());
        marks << QStringLiteral("%1 %2").arg(last.integer(0)).arg(last.integer(1) == 1 ? "held" : "free");
        if (done != 3)
            return;
        store::Result id = observer.query(QStringLiteral("SELECT IS_USED_LOCK(CONCAT('talvira.import.', %1))").arg(-last.integer(0)));
        ASSERT_TRUE(id.next());
        const qint64 victim = id.integer(0);
        observer.execute(QStringLiteral("KILL CONNECTION %1").arg(victim));
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            store::Result r = observer.query(
                QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(victim));
            if (!r.next() || r.integer(0) == 0 || waited.elapsed() > 10000)
                break;
            QThread::msleep(20);
        }
    };
    const images::ImportResult result = images::RunImport(*importing, folder, false, QString(), progress);
    EXPECT_EQ(result.imported, 8);
    EXPECT_EQ(result.errors, 0);
    ASSERT_EQ(marks.size(), 8);
    for (const QString &m : marks)
        EXPECT_TRUE(m.endsWith(QStringLiteral(" held"))) << marks.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(marks[0], marks[2]);
    EXPECT_NE(marks[2], marks[3]) << "the mark of the killed session was used again";
    EXPECT_EQ(marks[3], marks[7]);
    // Every document finished at the end of the runs, those of the lost session too.
    store::Result finished = observer.query(QStringLiteral("SELECT COUNT(*), SUM(file = 1) FROM documents"));
    ASSERT_TRUE(finished.next());
    EXPECT_EQ(finished.integer(0), 12 + 8);
    EXPECT_EQ(finished.integer(1), 12 + 8);
}
