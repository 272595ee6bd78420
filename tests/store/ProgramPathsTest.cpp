// Where the catalogue and Vorlan.ini live: beside the executable when run from its own writable
// folder, in the user's XDG folders when installed or when the program folder cannot be written.
#include "store/DBMod.h"
#include "store/IniFile.h"
#include "store/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const char *const kChildDir = "TALVIRA_PATHS_CHILD_DIR";

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Sets the XDG variables (and HOME) for the test's length; an empty value unsets.
class UserEnvironment
{
public:
    UserEnvironment(const QString &home, const QString &dataHome, const QString &configHome)
    {
        set("HOME", home);
        set("XDG_DATA_HOME", dataHome);
        set("XDG_CONFIG_HOME", configHome);
    }
    ~UserEnvironment()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
    }

private:
    void set(const char *name, const QString &value)
    {
        m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    QMap<QByteArray, QByteArray> m_saved;
};

void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(ProgramPaths, TheProgramFolderItsWritabilityAndTheEnvironmentDecide)
{
    const QString build = QStringLiteral("/work/build/program/");
    const QString bin = QStringLiteral("/usr/bin/");
    const QString shared = QStringLiteral("/usr/share/talvira/");
    const QString dataHome = QStringLiteral("/home/u/.local/share/talvira/");
    const QString configHome = QStringLiteral("/home/u/.config/talvira/");
    const QString earlier = QStringLiteral("/home/u/.local/share/talvira/talvira/");
    const struct
    {
        const char *what;
        QString programDir;
        bool writable, beside, installed;
        QString xdgData, xdgConfig;
        bool earlierCatalogue;
        QString shared, config, data;
        bool perUser;
    } cases[] = {
        {"run from the build", build, true, true, false, {}, {}, false, build, build, build, false},
        {"a copied program folder that cannot be written", build, false, true, false, {}, {}, false, build,
         configHome, dataHome, true},
        {"installed", bin, false, false, true, {}, {}, false, shared, configHome, dataHome, true},
        {"installed, run by root (the program folder writable)", bin, true, false, true, {}, {}, false, shared,
         configHome, dataHome, true},
        {"installed under /usr/local", QStringLiteral("/usr/local/bin/"), false, false, true, {}, {}, false,
         QStringLiteral("/usr/local/share/talvira/"), configHome, dataHome, true},
        {"the XDG folders set", bin, false, false, true, QStringLiteral("/srv/d"), QStringLiteral("/srv/c/"), false,
         shared, QStringLiteral("/srv/c/talvira/"), QStringLiteral("/srv/d/talvira/"), true},
        {"relative XDG values are ignored", bin, false, false, true, QStringLiteral("d"), QStringLiteral("./c"), false,
         shared, configHome, dataHome, true},
        {"an earlier version's catalogue", bin, false, false, true, {}, {}, true, shared, earlier, earlier, true},
        {"an earlier version's catalogue under XDG_DATA_HOME", bin, false, false, true, QStringLiteral("/srv/d"),
         QStringLiteral("/srv/c"), true, shared, QStringLiteral("/srv/d/talvira/talvira/"),
         QStringLiteral("/srv/d/talvira/talvira/"), true},
        {"an earlier catalogue means nothing beside the executable", build, true, true, false, {}, {}, true, build,
         build, build, false},
        {"files beside and installed: the folder beside wins", QStringLiteral("/usr/local/bin/"), true, true, true,
         {}, {}, false, QStringLiteral("/usr/local/bin/"), QStringLiteral("/usr/local/bin/"),
         QStringLiteral("/usr/local/bin/"), false},
        {"no files found anywhere: the folder as given", QStringLiteral("/tmp/t/"), true, false, false, {}, {}, false,
         QStringLiteral("/tmp/t/"), QStringLiteral("/tmp/t/"), QStringLiteral("/tmp/t/"), false},
        {"no files found, not writable", QStringLiteral("/proc/"), false, false, false, {}, {}, false,
         QStringLiteral("/proc/"), configHome, dataHome, true},
    };
    for (const auto &c : cases) {
        ProgramPathFacts facts;
        facts.programDir = c.programDir;
        facts.writable = c.writable;
        facts.filesBeside = c.beside;
        facts.filesInstalled = c.installed;
        facts.home = QStringLiteral("/home/u");
        facts.xdgDataHome = c.xdgData;
        facts.xdgConfigHome = c.xdgConfig;
        facts.earlierCatalogue = c.earlierCatalogue;
        const ProgramPaths paths = decideProgramPaths(facts);
        EXPECT_EQ(paths.shared, c.shared) << c.what;
        EXPECT_EQ(paths.config, c.config) << c.what;
        EXPECT_EQ(paths.data, c.data) << c.what;
        EXPECT_EQ(paths.perUser, c.perUser) << c.what;
    }
}

// The facts gathered from a real disk: an installed layout, the user's folders made owner-only,
// and a catalogue of an earlier version kept where it is.
TEST(ProgramPaths, AnInstalledLayoutOnDiskUsesTheUsersFoldersAndFindsAnEarlierCatalogue)
{
    QTemporaryDir root;
    const QString prefix = root.path() + QLatin1Char('/');
    QDir().mkpath(prefix + QStringLiteral("usr/bin"));
    QDir().mkpath(prefix + QStringLiteral("usr/share/talvira/schema"));
    const QString home = prefix + QStringLiteral("home");
    QDir().mkpath(home);
    UserEnvironment env(home, {}, {});
    const QString bin = prefix + QStringLiteral("usr/bin/");

    ProgramPaths paths = programPathsFor(bin); // writable, as for root: installed all the same
    EXPECT_TRUE(paths.perUser);
    EXPECT_EQ(paths.shared, prefix + QStringLiteral("usr/share/talvira/"));
    EXPECT_EQ(paths.data, home + QStringLiteral("/.local/share/talvira/"));
    EXPECT_EQ(paths.config, home + QStringLiteral("/.config/talvira/"));
    EXPECT_FALSE(QFileInfo::exists(paths.data)); // deciding creates nothing

    // A fresh home: every folder made is the user's alone, ~/.config and ~/.local/share included;
    // one that was there keeps its mode.
    QDir().mkpath(home + QStringLiteral("/.local"));
    ::chmod(QFile::encodeName(home + QStringLiteral("/.local")).constData(), 0755);
    makeUserFolders(paths);
    for (const QString &folder : {paths.data, paths.config, home + QStringLiteral("/.config"),
                                  home + QStringLiteral("/.local/share")})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    EXPECT_EQ(modeOf(home + QStringLiteral("/.local")), 0755u);

    // An earlier version's catalogue is used where it is, until the new folders hold one.
    const QString earlier = home + QStringLiteral("/.local/share/talvira/talvira/");
    makeFile(earlier + QStringLiteral("data/rirovozazav/db.opt"));
    paths = programPathsFor(bin);
    EXPECT_EQ(paths.data, earlier);
    EXPECT_EQ(paths.config, earlier);
    QDir(earlier + QStringLiteral("data")).removeRecursively();
    makeFile(earlier + QStringLiteral("Vorlan.ini")); // a shared server's account, say
    EXPECT_EQ(programPathsFor(bin).config, earlier);
    makeFile(home + QStringLiteral("/.config/talvira/Vorlan.ini"));
    EXPECT_EQ(programPathsFor(bin).config, home + QStringLiteral("/.config/talvira/"));
}

// A child that starts the catalogue's server in a program folder given by the parent and writes
// Vorlan.ini; idle in an ordinary run.
TEST(ProgramPathsChild, Run)
{
    const QString dir = qEnvironmentVariable(kChildDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "only run as a child";
    TDBMod db(dir);
    db.DataModuleCreate({}); // no catalogue yet: the server starts, nothing opens
    IniFile ini(db.iniPath());
    db.writeConnectionParams(ini);
    std::printf("data: %s\nini: %s\n", qPrintable(db.dataDir()), qPrintable(db.iniPath()));
}

TEST(ProgramPaths, AProgramFolderThatCannotBeWrittenKeepsTheCatalogueInTheUsersFolders)
{
    // Read-only for root too: a read-only bind mount in a private mount namespace.
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no private mounts here";
    QTemporaryDir program;
    QTemporaryDir user;
    const QString dir = program.path() + QLatin1Char('/');
    QDir().mkpath(dir + QStringLiteral("schema"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALVIRA_SOURCE_DIR "/schema/install_db.sql"),
                            dir + QStringLiteral("schema/install_db.sql")));
    const QString dataHome = user.path() + QStringLiteral("/data");
    const QString configHome = user.path() + QStringLiteral("/config");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDir), dir);
    env.insert(QStringLiteral("HOME"), user.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                                          "exec \"$2\" --gtest_filter=ProgramPathsChild.Run");
    child.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                            QStringLiteral("sh"), dir, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child hangs";
    const QString out = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("data: ") + dataHome + QStringLiteral("/talvira/data\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ini: ") + configHome + QStringLiteral("/talvira/Vorlan.ini\n")))
        << out.toStdString();

    EXPECT_EQ(modeOf(dataHome + QStringLiteral("/talvira")), 0700u);
    EXPECT_EQ(modeOf(dataHome + QStringLiteral("/talvira/data")), 0700u);
    EXPECT_FALSE(QDir(dataHome + QStringLiteral("/talvira/data")).isEmpty()); // the server made its files there
    EXPECT_EQ(modeOf(configHome + QStringLiteral("/talvira")), 0700u);
    EXPECT_EQ(modeOf(configHome + QStringLiteral("/talvira/Vorlan.ini")), 0600u);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("schema")});
}
