// An import killed at any moment leaves every finished document whole. The work runs in a child
// process of this test program (the test ImportKillChild.Run, doing nothing in an ordinary run);
// the parent kills it with SIGKILL part-way and then has another child look at the catalogue.
#include "../images/ImageFixtures.h"
#include "TestEnv.h"

#include "images/ImageCodec.h"
#include "intake/Import.h"
#include "store/DBMod.h"
#include "store/Script.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The parent hands the working folder to the child through this variable. An empty value means an
// ordinary run, and then the child test skips.
const char kDirVariable[] = "TALVIRA_KILL_TEST_DIR";
// Picks the child's job: "import" runs an import, and any other value runs the check that counts
// what the killed imports left behind.
const char kModeVariable[] = "TALVIRA_KILL_TEST_MODE";
const QString kDatabase = QStringLiteral("killed_import");

// Starts the embedded server on the folder's data directory, creates the catalogue if it is not
// there yet and runs the install script, then connects a data module to it. Every child, import or
// check, opens the catalogue this way, so each one sees the rows the earlier, killed children
// wrote.
std::unique_ptr<TDBMod> openChildCatalogue(const QString &dir)
{
    store::EmbeddedServer::ensureStarted(dir + QStringLiteral("data"));
    {
        store::Connection server;
        server.connect();
        server.execute(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + kDatabase
                       + QStringLiteral(" CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
        server.execute(QStringLiteral("USE ") + kDatabase);
        store::runScriptFile(server, QStringLiteral(TALVIRA_SOURCE_DIR "/schema/install_db.sql"));
    }
    auto db = std::make_unique<TDBMod>(dir);
    testenv::connectToCatalogue(*db, kDatabase);
    return db;
}

// Gives the first column of the first row, or -1 when the query returns no row. A missing result
// therefore can never pass for the zero counts the parent expects.
qint64 number(TDBMod &db, const QString &sql)
{
    store::Result r = db.MyServer.query(sql);
    return r.next() ? r.integer(0) : -1;
}

} // namespace

TEST(ImportKillChild, Run)
{
    const QString dir = qEnvironmentVariable(kDirVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of ImportKill";
    std::unique_ptr<TDBMod> db = openChildCatalogue(dir);
    if (qEnvironmentVariable(kModeVariable) == QLatin1String("import")) {
        db->myDocs.open();
        images::ImportProgress progress;
        // Each finished file is printed and flushed at once, so the line is in the pipe before any
        // kill. Output still sitting in the child's buffer would be lost with the process.
        progress.advanced = [](qsizetype done, const QString &) {
            std::printf("done %lld\n", static_cast<long long>(done));
            std::fflush(stdout);
        };
        images::RunImport(*db, dir + QStringLiteral("images"), true, QString(), progress);
        return;
    }
    // Counts documents that have no photos row at all. It is reused below with extra conditions.
    const QString withoutImage = QStringLiteral("SELECT COUNT(*) FROM documents d LEFT JOIN photos p ON p.doc_id = d.id "
                                                "WHERE p.doc_id IS NULL");
    // Counts join rows, so a document with two photos rows counts twice.
    const qint64 whole = number(*db, QStringLiteral("SELECT COUNT(*) FROM documents d JOIN photos p ON p.doc_id = d.id"));
    // Documents marked file = 1 but with no image: the state a kill must never leave.
    const qint64 half = number(*db, withoutImage + QStringLiteral(" AND d.file = 1"));
    // Photo rows whose doc_id matches no document.
    const qint64 orphans = number(*db, QStringLiteral("SELECT COUNT(*) FROM photos p LEFT JOIN documents d "
                                                      "ON d.id = p.doc_id WHERE d.id IS NULL"));
    // Runs the clean-up first. The after count then adds documents still without an image to
    // documents not marked 1, and both parts are expected to be zero.
    images::FinishImports(*db);
    const qint64 after = number(*db, withoutImage) + number(*db, QStringLiteral("SELECT COUNT(*) FROM documents WHERE file <> 1"));
    // One line in a fixed shape that the parent picks out with a regular expression.
    std::printf("check whole=%lld half=%lld orphans=%lld after=%lld\n", static_cast<long long>(whole),
                static_cast<long long>(half), static_cast<long long>(orphans), static_cast<long long>(after));
    std::fflush(stdout);
}

TEST(ImportKill, AKillLeavesEveryFinishedDocumentWhole)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/talvira-kill-XXXXXX"));
    const QString root = dir.path() + QLatin1Char('/');
    QDir().mkpath(root + QStringLiteral("images"));
    CodecParams params;
    params.applyQuality(90);
    // Large enough that storing a file takes a while, so the kills land at different steps.
    const QByteArray jpeg = images::encodeJpeg(fixtures::testImage(2400, 1800), params);
    // Forty files whose numbers are padded to two digits, Л.01 to Л.40, so their name order is
    // also their number order.
    for (int i = 1; i <= 40; ++i)
        fixtures::writeFile(root + QStringLiteral("images/Ф.1.Оп.1.Д.1.Л.%1.jpg").arg(i, 2, 10, QLatin1Char('0')), jpeg);

    // Starts this same test program, filtered to ImportKillChild.Run, with the folder and the mode
    // in its environment.
    auto child = [&](const char *mode) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDirVariable), root);
        env.insert(QString::fromLatin1(kModeVariable), QString::fromLatin1(mode));
        process->setProcessEnvironment(env);
        // Keeps stderr apart so only the child's printf lines are parsed. Stderr is shown only in
        // failure messages.
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ImportKillChild.Run")});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    };

    qint64 finished = 0; // documents the killed imports reported done
    // MultilineOption lets ^ and $ match at each line rather than only at the ends of the whole
    // output.
    const QRegularExpression doneLine(QStringLiteral("^done (\\d+)$"), QRegularExpression::MultilineOption);
    // Three imports run one after another on the same folder and catalogue. Round r waits for a
    // report of at least 2 + r files, which is 2, 3 and 4.
    for (int round = 0; round < 3; ++round) {
        auto import = child("import");
        QString out;
        qint64 done = 0;
        // Each read rescans the whole collected output and keeps the largest number. A line split
        // across two reads is therefore read again once it is complete. The loop also ends when no
        // output comes for 60 seconds.
        while (done < 2 + round && import->waitForReadyRead(60000)) {
            out += QString::fromUtf8(import->readAllStandardOutput());
            for (auto it = doneLine.globalMatch(out); it.hasNext();)
                done = std::max(done, it.next().captured(1).toLongLong());
        }
        // Fails if the child stopped or went quiet before reporting enough files, and shows
        // everything it printed.
        ASSERT_GE(done, 2 + round) << out.toStdString() << import->readAllStandardError().toStdString();
        // The pause is 7, 30 and 53 ms in rounds 0, 1 and 2.
        QThread::msleep(unsigned(7 + 23 * round)); // into the next file, at a different step each round
        import->kill();
        import->waitForFinished();
        // The check below expects at least this many document and image pairs.
        finished += done;
    }

    // The check runs in a fresh process after all the imports are dead, so it reads only what
    // reached the catalogue.
    auto check = child("check");
    ASSERT_TRUE(check->waitForFinished(60000));
    const QString report = QString::fromUtf8(check->readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(
        QStringLiteral("check whole=(\\d+) half=(\\d+) orphans=(\\d+) after=(\\d+)")).match(report);
    ASSERT_TRUE(m.hasMatch()) << report.toStdString() << check->readAllStandardError().toStdString();
    EXPECT_GE(m.captured(1).toLongLong(), finished);
    EXPECT_EQ(m.captured(2).toLongLong(), 0) << "documents marked finished without their image";
    EXPECT_EQ(m.captured(3).toLongLong(), 0) << "image rows without a document";
    EXPECT_EQ(m.captured(4).toLongLong(), 0) << "documents without an image, or not marked finished, after the clean-up";
}
