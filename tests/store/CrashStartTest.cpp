// Crashes and signals, tried on real processes: a child creates a catalogue and is killed at many
// moments, then another child starts on what is left; the program itself is ended by signals.
// The children are this test program (the ChildRole test, idle unless asked for) and the built
// talvira-sample and talvira.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/Program.h"

#include "store/Catalogue.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "admin/forms/SQLSetupFrm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

const char *const kRoleVar = "TALVIRA_CHILD_ROLE";
const char *const kDirVar = "TALVIRA_CHILD_DIR";

QString builtProgramDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../program/"); }

// A program folder of its own (its own data/ and embedded server), with the creation script.
struct ProgramFolder
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/talvira-crash-XXXXXX")};
    ProgramFolder()
    {
        QDir().mkpath(path() + QStringLiteral("schema"));
        QFile::copy(QStringLiteral(TALVIRA_SOURCE_DIR "/schema/install_db.sql"), path() + QStringLiteral("schema/install_db.sql"));
    }
    QString path() const { return dir.path() + QLatin1Char('/'); }
    bool copyProgram(const QString &name) const
    {
        return QFile::copy(builtProgramDir() + name, path() + name);
    }
    // The sample catalogue in the folder, made by the copied talvira-sample.
    void makeSampleCatalogue() const
    {
        QProcess sample;
        sample.start(path() + QStringLiteral("talvira-sample"), {});
        ASSERT_TRUE(sample.waitForFinished(120000));
        ASSERT_EQ(sample.exitCode(), 0);
    }
    // The copied program started on the folder, without a display.
    void startProgram(QProcess &program) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(path() + QStringLiteral("talvira"), {});
    }
};

QProcessEnvironment childEnvironment(const QString &role, const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoleVar), role);
    env.insert(QString::fromLatin1(kDirVar), dir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void startRole(QProcess &process, const QString &role, const QString &dir)
{
    process.setProcessEnvironment(childEnvironment(role, dir));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChildRole.Run")});
}

bool waitForLine(QProcess &process, const QByteArray &line, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray seen;
    while (timer.elapsed() < ms) {
        seen += process.readAll();
        if (seen.contains(line))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(50);
    }
    return false;
}

void killAfter(QProcess &process, int ms)
{
    QThread::msleep(ulong(ms));
    process.kill();
    process.waitForFinished(10000);
}

// The next start on what a killed child left: it must open a whole catalogue, directly or after
// the server parameters dialog (answered with OK). Returns "direct <documents>" or
// "dialog <documents>", or the child's output on failure.
QString nextStart(const QString &dir, bool *ok)
{
    QProcess check;
    startRole(check, QStringLiteral("start"), dir);
    check.waitForFinished(120000);
    const QString out = QString::fromLocal8Bit(check.readAll());
    *ok = check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
    const qsizetype at = out.indexOf(QStringLiteral("result: "));
    return at >= 0 ? out.mid(at + 8).section(QLatin1Char('\n'), 0, 0) : out;
}

// The i-th of n moments spread over span milliseconds, each at a random point of its share.
int killMoment(qint64 span, int i, int n)
{
    return int(double(span) * (i + QRandomGenerator::global()->generateDouble()) / n);
}

// The documents of the sample archive that talvira-sample writes.
constexpr int kSampleDocuments = 40;

int triesWanted() { return qEnvironmentVariableIsSet("TALVIRA_KILL_TRIES") ? qEnvironmentVariableIntValue("TALVIRA_KILL_TRIES") : 12; }

} // namespace

// The roles a child takes; idle in an ordinary run.
TEST(ChildRole, Run)
{
    const QString role = qEnvironmentVariable(kRoleVar);
    if (role.isEmpty())
        GTEST_SKIP() << "only run as a child";
    const QString dir = qEnvironmentVariable(kDirVar);
    TDBMod db(dir);
    int dialogs = 0;
    TDBMod::StartupUi ui;
    ui.askServerParameters = [&] {
        ++dialogs;
        TSQLSetupFrm form;
        form.setDataModule(db);
        form.FormShow(); // the name from Vorlan.ini, or the default
        std::printf("ready\n");
        std::fflush(stdout);
        try {
            form.btnOkClick();
        } catch (const Error &e) {
            std::printf("dialog error: %s\n", e.what());
        }
        return form.result() == QDialog::Accepted;
    };
    ui.showError = [](const QString &message) { std::printf("error: %s\n", message.toLocal8Bit().constData()); };
    db.DataModuleCreate(ui);
    ASSERT_FALSE(db.ConnectFailed);
    ASSERT_TRUE(store::missingCatalogueTables(db.MyServer).isEmpty());
    qint64 documents = 0;
    for (const QString &table : store::catalogueTables()) {
        store::Result r = db.MyServer.query(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        ASSERT_TRUE(r.next());
        if (table == QLatin1String("documents"))
            documents = r.integer(0);
    }
    std::printf("result: %s %lld\n", dialogs ? "dialog" : "direct", static_cast<long long>(documents));
    std::fflush(stdout);
    if (role == QLatin1String("fill")) {
        // Stores 1 MB images until a write is refused; tells how long the refusal took.
        db.myDocs.open();
        const QByteArray image(1 << 20, 'x');
        for (int i = 0;; ++i) {
            db.NewDocument(false, false);
            db.myDocs.setValue(QStringLiteral("caption"), QStringLiteral("image %1").arg(i));
            db.myDocs.post();
            QElapsedTimer timer;
            timer.start();
            try {
                db.MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, image) VALUES (:id, :image)"),
                                    {{QStringLiteral("id"), db.myDocs.value(QStringLiteral("id"))},
                                     {QStringLiteral("image"), image}});
            } catch (const Error &e) {
                std::printf("refused: %d images stored, refusal took %lld ms: %s\n", i,
                            static_cast<long long>(timer.elapsed()), e.message().toLocal8Bit().constData());
                std::fflush(stdout);
                return;
            }
        }
    }
    if (role == QLatin1String("save")) {
        // Saves three documents, says so and waits to be killed.
        db.myDocs.open();
        for (int i = 0; i < 3; ++i) {
            db.NewDocument(false, false);
            db.myDocs.setValue(QStringLiteral("caption"), QStringLiteral("saved %1").arg(i));
            db.myDocs.post();
        }
        std::printf("saved\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
}

TEST(CrashStart, AKillAtAnyMomentOfTheDialogsCreationLeavesACatalogueThatOpens)
{
    // How long a creation takes once the dialog's OK is pressed, to spread the kills over it.
    qint64 span = 0;
    {
        ProgramFolder folder;
        QProcess child;
        startRole(child, QStringLiteral("create"), folder.path());
        ASSERT_TRUE(waitForLine(child, "ready", 120000));
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(waitForLine(child, "result:", 120000));
        span = timer.elapsed();
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }
    const int tries = triesWanted();
    int recovered = 0, direct = 0;
    for (int i = 0; i < tries; ++i) {
        ProgramFolder folder;
        QProcess child;
        startRole(child, QStringLiteral("create"), folder.path());
        ASSERT_TRUE(waitForLine(child, "ready", 120000));
        const int at = killMoment(span, i, tries);
        killAfter(child, at);
        bool ok = false;
        const QString result = nextStart(folder.path(), &ok);
        EXPECT_TRUE(ok) << "killed after " << at << " ms: " << result.toStdString();
        recovered += ok;
        direct += result.startsWith(QStringLiteral("direct"));
    }
    std::printf("dialog creation: %d kills over %lld ms, %d recovered (%d opened directly)\n", tries,
                static_cast<long long>(span), recovered, direct);
}

TEST(CrashStart, AKillAtAnyMomentOfTheSampleToolLeavesACatalogueThatOpensWholeOrNotAtAll)
{
    ProgramFolder probe;
    if (!probe.copyProgram(QStringLiteral("talvira-sample")))
        GTEST_SKIP() << "talvira-sample is not built";
    qint64 span = 0;
    {
        QProcess sample;
        QElapsedTimer timer;
        timer.start();
        sample.start(probe.path() + QStringLiteral("talvira-sample"), {});
        ASSERT_TRUE(sample.waitForFinished(120000));
        span = timer.elapsed();
        ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
        // The program then opens the sample straight away, without the server parameters dialog.
        bool ok = false;
        EXPECT_EQ(nextStart(probe.path(), &ok), QStringLiteral("direct %1").arg(kSampleDocuments));
        EXPECT_TRUE(ok);
    }
    const int tries = triesWanted();
    int recovered = 0, direct = 0;
    for (int i = 0; i < tries; ++i) {
        ProgramFolder folder;
        ASSERT_TRUE(folder.copyProgram(QStringLiteral("talvira-sample")));
        QProcess sample;
        sample.start(folder.path() + QStringLiteral("talvira-sample"), {});
        ASSERT_TRUE(sample.waitForStarted());
        const int at = killMoment(span, i, tries);
        killAfter(sample, at);
        bool ok = false;
        const QString result = nextStart(folder.path(), &ok);
        EXPECT_TRUE(ok) << "killed after " << at << " ms: " << result.toStdString();
        // Made by the tool, the catalogue holds the whole sample; made by the dialog, nothing.
        EXPECT_TRUE(result == QStringLiteral("direct %1").arg(kSampleDocuments) || result == QLatin1String("dialog 0"))
            << result.toStdString();
        recovered += ok;
        direct += result.startsWith(QStringLiteral("direct"));
    }
    std::printf("talvira-sample: %d kills over %lld ms, %d recovered (%d opened directly)\n", tries,
                static_cast<long long>(span), recovered, direct);
}

TEST(SampleTool, AnswersHelpAndRefusesUnknownArguments)
{
    ProgramFolder folder;
    if (!folder.copyProgram(QStringLiteral("talvira-sample")))
        GTEST_SKIP() << "talvira-sample is not built";
    QProcess help;
    help.start(folder.path() + QStringLiteral("talvira-sample"), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("Usage: talvira-sample"));

    QProcess unknown;
    unknown.start(folder.path() + QStringLiteral("talvira-sample"), {QStringLiteral("--fill-everything")});
    ASSERT_TRUE(unknown.waitForFinished(60000));
    EXPECT_NE(unknown.exitCode(), 0);
    EXPECT_TRUE(unknown.readAllStandardError().contains("--fill-everything"));
    EXPECT_FALSE(QDir(folder.path() + QStringLiteral("data")).exists()); // nothing filled, no server started
}

TEST(Signals, TermIntAndHupEndTheProgramAsItsCloseBoxDoes)
{
    ProgramFolder folder;
    if (!folder.copyProgram(QStringLiteral("talvira")) || !folder.copyProgram(QStringLiteral("talvira-sample")))
        GTEST_SKIP() << "the program is not built";
    ASSERT_NO_FATAL_FAILURE(folder.makeSampleCatalogue());

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QFile::remove(folder.path() + QStringLiteral("Vorlan.ini"));
        QProcess program;
        folder.startProgram(program);
        ASSERT_TRUE(program.waitForStarted());
        // Up once the main window has shown: the lock is held and the window's first showing done.
        QThread::msleep(3000);
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // The layout was written, and the folder is free for the next start.
        EXPECT_EQ(IniFile(folder.path() + QStringLiteral("Vorlan.ini")).readInteger(QStringLiteral("COMMON"), QStringLiteral("FontSize"), 0), 9);
        EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("data/talvira.lock")));
        EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("data/talvira.running"))); // the server shut down cleanly
    }
}

// A second copy of the program in the same folder, as a child of this test program: it runs the
// program block as the program does and tells each message it showed and whether it went on.
TEST(SecondCopyChild, Run)
{
    const QString dir = qEnvironmentVariable(kDirVar);
    if (qEnvironmentVariable(kRoleVar) != QLatin1String("second"))
        GTEST_SKIP() << "only run as a child";
    ScriptedDialogs dialogs;
    bool shown = false;
    {
        Program program(dir);
        shown = program.showMainWindow();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        shown = shown && program.MainFrm->isVisible();
    }
    for (const ScriptedDialogs::Call &m : dialogs.messages())
        std::printf("message: %s\n", m.text.toUtf8().constData());
    std::printf("main window: %s\n", shown ? "shown" : "not shown");
    std::fflush(stdout);
}

TEST(SecondCopy, IsToldOnceThatTheCatalogueIsOpenAndEndsLeavingTheFirstAtWork)
{
    ProgramFolder folder;
    if (!folder.copyProgram(QStringLiteral("talvira")) || !folder.copyProgram(QStringLiteral("talvira-sample")))
        GTEST_SKIP() << "the program is not built";
    ASSERT_NO_FATAL_FAILURE(folder.makeSampleCatalogue());

    QProcess first;
    folder.startProgram(first);
    ASSERT_TRUE(first.waitForStarted());
    QElapsedTimer up;
    up.start();
    while (!QFile::exists(folder.path() + QStringLiteral("data/talvira.running")) && up.elapsed() < 30000)
        QThread::msleep(50);
    QThread::msleep(1000); // the main window's first showing
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(childEnvironment(QStringLiteral("second"), folder.path()));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecondCopyChild.Run")});
    ASSERT_TRUE(second.waitForFinished(60000));
    const QString out = QString::fromUtf8(second.readAll());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << out.toStdString();
    QStringList messages;
    for (const QString &line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("message: ")))
            messages << line.mid(9);
    ASSERT_EQ(messages.size(), 1) << out.toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Каталог уже открыт другой копией программы"))) << out.toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("закройте её и запустите программу снова")));
    EXPECT_TRUE(out.contains(QStringLiteral("main window: not shown"))) << out.toStdString();

    // The first copy works on and ends as usual, its catalogue whole.
    EXPECT_EQ(first.state(), QProcess::Running);
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("data/talvira.running")));
    bool ok = false;
    EXPECT_EQ(nextStart(folder.path(), &ok), QStringLiteral("direct %1").arg(kSampleDocuments));
    EXPECT_TRUE(ok);
}

namespace {

bool copyFolder(const QString &from, const QString &to)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}) == 0;
}

// The sizes and times of the files in a folder, to see that nothing wrote there.
std::string fingerprint(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        out << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) + QLatin1Char(' ')
                   + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    out.sort();
    return out.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST(CrashStart, AFolderMovedOrCopiedAfterACrashIsRefusedUntilStartedOnceInItsOldPlace)
{
    ProgramFolder original;
    {
        QProcess child;
        startRole(child, QStringLiteral("save"), original.path());
        ASSERT_TRUE(waitForLine(child, "saved", 120000)) << child.readAll().toStdString();
        child.kill();
        child.waitForFinished(10000);
    }
    const QString data = original.path() + QStringLiteral("data");
    const std::string before = fingerprint(data);
    QTemporaryDir elsewhere(QDir::tempPath() + QStringLiteral("/talvira-moved-XXXXXX"));
    const QString copy = elsewhere.path() + QStringLiteral("/copy/");
    ASSERT_TRUE(copyFolder(original.dir.path(), elsewhere.path() + QStringLiteral("/copy")));

    // A copy: refused with a message that says where to start; neither folder is written.
    bool ok = true;
    QString out = nextStart(copy, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.contains(QStringLiteral("в прежнем месте"))) << out.toStdString();
    EXPECT_EQ(fingerprint(data), before);

    // Moved away: refused the same way.
    const QString moved = elsewhere.path() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().rename(original.dir.path(), moved));
    out = nextStart(moved + QLatin1Char('/'), &ok);
    ASSERT_TRUE(QDir().rename(moved, original.dir.path()));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.contains(QStringLiteral("в прежнем месте"))) << out.toStdString();

    // Started once in its old place, every saved document is there; a copy made after that opens whole.
    out = nextStart(original.path(), &ok);
    EXPECT_TRUE(ok) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("direct 3"));
    const QString later = elsewhere.path() + QStringLiteral("/later");
    ASSERT_TRUE(copyFolder(original.dir.path(), later));
    out = nextStart(later + QLatin1Char('/'), &ok);
    EXPECT_TRUE(ok) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("direct 3"));
}

TEST(FullDisk, ARealFullFileSystemIsReportedInSecondsNamingTheDataFolder)
{
    // A small file system of its own: a tmpfs in a private mount namespace, where the machine allows it.
    QTemporaryDir mount(QDir::tempPath() + QStringLiteral("/talvira-full-XXXXXX"));
    const QString dir = mount.path() + QLatin1Char('/');
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no private mounts here";
    QProcess child;
    child.setProcessEnvironment(childEnvironment(QStringLiteral("fill"), dir));
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString script = QStringLiteral("mount -t tmpfs -o size=96m tmpfs \"$1\" && mkdir \"$1/schema\" && "
                                          "cp \"$2\" \"$1/schema/\" && exec \"$3\" --gtest_filter=ChildRole.Run");
    QElapsedTimer timer;
    timer.start();
    child.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                            QStringLiteral("sh"), dir,
                                            QStringLiteral(TALVIRA_SOURCE_DIR "/schema/install_db.sql"),
                                            QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child hangs: " << child.readAll().toStdString();
    const QString out = QString::fromLocal8Bit(child.readAll());
    const qsizetype at = out.indexOf(QStringLiteral("refused: "));
    ASSERT_GE(at, 0) << out.toStdString();
    const QString line = out.mid(at).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(line.contains(dir + QStringLiteral("data"))) << line.toStdString();
    EXPECT_FALSE(line.startsWith(QStringLiteral("refused: 0 "))) << line.toStdString(); // small images did fit
    std::printf("%s (whole run %lld ms)\n", line.left(line.indexOf(QStringLiteral(" ms:")) + 3).toLocal8Bit().constData(),
                static_cast<long long>(timer.elapsed()));
}

TEST(CrashStart, AFirstStartCutShortWhileTheServerMadeItsFilesStartsAfresh)
{
    // What a kill during the very first server start leaves: a control file cut short.
    ProgramFolder folder;
    const QString data = folder.path() + QStringLiteral("data/");
    ASSERT_TRUE(QDir().mkpath(data));
    for (const auto &[name, bytes] : {std::pair<QString, QByteArray>{QStringLiteral("aria_log_control"), QByteArray("\xfe\xfe\x0c\x01", 4)},
                                      {QStringLiteral("aria_log.00000001"), QByteArray()},
                                      {QStringLiteral("talvira.running"), data.chopped(1).toUtf8()}}) {
        QFile f(data + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    bool ok = false;
    const QString result = nextStart(folder.path(), &ok);
    EXPECT_TRUE(ok) << result.toStdString();
    EXPECT_EQ(result, QStringLiteral("dialog 0"));
}
