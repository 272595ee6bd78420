// talvira --help and --version answer on a terminal: no display, no window, no database.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds the result of one run; the defaults, exitCode -1 and empty output, come back when the
// program does not finish within the wait, so they fail every check below.
struct Answer
{
    int exitCode = -1;
    QString out;
};

// Runs the program with no display to connect to: a window, even a QApplication, would end it.
Answer run(const QString &program, const QString &argument, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With the XDG variables removed, the user folders the program reports can only come from
    // HOME, as the installed case expects under home/.local/share and home/.config.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {argument});
    // On timeout the default Answer is returned rather than whatever output was read so far.
    if (!process.waitForFinished(30000))
        return {};
    // A crash counts as exit code -1, so only a normal exit with code 0 passes.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// Hidden entries are listed too, so dot folders such as .local or .config made under a folder are
// counted.
QStringList entries(const QString &dir) { return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

} // namespace

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplayAndNameTheFoldersInUse)
{
    // The executable is copied out of the build tree, so the folders it names depend only on where
    // the copy lies.
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/talvira");
    QTemporaryDir root;
    const QString prefix = root.path() + QLatin1Char('/');
    const QString home = prefix + QStringLiteral("home");
    QDir().mkpath(home);

    // A program folder of its own: everything beside the executable.
    const QString own = prefix + QStringLiteral("own/");
    QDir().mkpath(own + QStringLiteral("schema"));
    ASSERT_TRUE(QFile::copy(built, own + QStringLiteral("talvira")));
    const Answer version = run(own + QStringLiteral("talvira"), QStringLiteral("--version"), home);
    EXPECT_EQ(version.exitCode, 0);
    // Exactly one line is expected, for example "talvira 1.4.2\n": the name, a number, then one or
    // more dot-separated numbers.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^talvira \\d+(\\.\\d+)+\n$")).match(version.out).hasMatch())
        << version.out.toStdString();
    Answer help = run(own + QStringLiteral("talvira"), QStringLiteral("--help"), home);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: talvira"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(own + QStringLiteral("data\n"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(own + QStringLiteral("Vorlan.ini\n"))) << help.out.toStdString();
    EXPECT_EQ(entries(own), QStringList({QStringLiteral("schema"), QStringLiteral("talvira")})); // no server started

    // Installed: the user's folders, the shared files in share/talvira.
    QDir().mkpath(prefix + QStringLiteral("usr/bin"));
    QDir().mkpath(prefix + QStringLiteral("usr/share/talvira/schema"));
    // Moved rather than copied, so own/ no longer holds an executable when the usr/bin copy runs.
    ASSERT_TRUE(QFile::rename(own + QStringLiteral("talvira"), prefix + QStringLiteral("usr/bin/talvira")));
    // The short option -h must give the same kind of answer as --help.
    help = run(prefix + QStringLiteral("usr/bin/talvira"), QStringLiteral("-h"), home);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(home + QStringLiteral("/.local/share/talvira/data\n"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(home + QStringLiteral("/.config/talvira/Vorlan.ini\n"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(prefix + QStringLiteral("usr/share/talvira\n"))) << help.out.toStdString();
    EXPECT_TRUE(entries(home).isEmpty()); // answering creates nothing
}
