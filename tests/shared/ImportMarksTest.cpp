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
