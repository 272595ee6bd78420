// Import and restore write into the catalogue's data folder: on a real full disk they say so,
// naming the folder, at once, and change nothing. The embedded server starts once per process,
// so a child of this program runs them with its data folder on a small disk the test mounts.
#include "SmallDisk.h"
#include "TestEnv.h"

#include "admin/Backup.h"
#include "admin/Restore.h"
#include "intake/Import.h"
#include "store/Connection.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char *const kInputsVar = "TALVIRA_FULL_DISK_INPUTS";

constexpr qint64 kMegabyte = 1024 * 1024;

qint64 documents(store::Connection &c)
{
    store::Result r = c.query(QStringLiteral("SELECT COUNT(*) FROM documents"));
    return r.next() ? r.integer(0) : -1;
}

} // namespace

// The child's part: the test program run again with its temporary folder on the small disk.
TEST(FullDataDiskChild, Run)
{
    const QString inputs = qEnvironmentVariable(kInputsVar);
    if (inputs.isEmpty())
        GTEST_SKIP() << "only run as a child";
    auto db = testenv::makeDataModule(QStringLiteral("cat_full"));
    const QString data = store::EmbeddedServer::dataDir();
    const QString disk = QDir::tempPath();

    // Below the room every write keeps free: the import stops before its first file.
    testenv::SmallDisk::fillLeaving(disk, 8 * kMegabyte);
    const auto expectDiskFull = [&](const QString &message) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("Недостаточно места на диске"))) << message.toStdString();
        EXPECT_TRUE(message.contains(data)) << message.toStdString();
    };
    try {
        images::RunImport(*db, inputs + QStringLiteral("/import"), false, {}, {});
        ADD_FAILURE() << "imported onto a full disk";
    } catch (const Error &e) {
        expectDiskFull(e.message());
    }
    EXPECT_EQ(documents(db->MyServer), 0);

    // Room for the new database but not for what the backup holds: refused before its first
    // statement, where the server would wait for space without a word.
    testenv::SmallDisk::fillLeaving(disk, 56 * kMegabyte);
    const QStringList before = db->MyServer.databaseNames();
    QElapsedTimer timer;
    timer.start();
    try {
        admin::restoreBackup(db->MyServer.params(), inputs + QStringLiteral("/копия.sql"));
        ADD_FAILURE() << "restored onto a full disk";
    } catch (const Error &e) {
        expectDiskFull(e.message());
    }
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(db->MyServer.databaseNames(), before);
    std::printf("child ran\n");
}

TEST(FullDataDisk, ImportAndRestoreOnAFullDataDiskSayWhyAtOnceAndChangeNothing)
{
    testenv::SmallDisk disk(QStringLiteral("200m"));
    REQUIRE_MOUNTED(disk);

    // The inputs lie on an ordinary disk: two pictures to import and a backup of 60 MB.
    QTemporaryDir inputs;
    ASSERT_TRUE(QDir(inputs.path()).mkdir(QStringLiteral("import")));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const QString &name : {QStringLiteral("Ф.9.Д.1.Л.1.jpg"), QStringLiteral("Ф.9.Д.1.Л.2.jpg")})
        ASSERT_TRUE(picture.save(inputs.path() + QStringLiteral("/import/") + name, "JPG"));
    {
        auto db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("full")));
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (id, caption) VALUES (1, 'Большой')"));
        QByteArray image(30 * kMegabyte, Qt::Uninitialized);
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
        db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (1, ?, '')"), {image});
        admin::backupToFile(db->MyServer.params(), inputs.path() + QStringLiteral("/копия.sql"));
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), disk.path());
    env.insert(QString::fromLatin1(kInputsVar), inputs.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=FullDataDiskChild.Run")});
    const bool finished = child.waitForFinished(180000);
    if (!finished) {
        child.kill();
        child.waitForFinished(10000);
    }
    const QString out = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << "the child hangs: " << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("child ran"))) << out.toStdString();
}
