/*
 * Checks the foundations under the data layer: the INI settings file, owner-only permissions, the
 * Windows-1251 codec, the SQL script and parameter parsers, the data folder lock and the program's
 * thread. IniFile is driven through files the tests write byte by byte. Reads fall back to
 * defaults and ignore case; writes keep unknown content and store text in Windows-1251 with CRLF
 * line ends. Permission tests loosen the umask first, so modes of 0600 and 0700 come from the code
 * under test, not the environment.
 */
#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/Error.h"
#include "store/DBMod.h"
#include "store/IniFile.h"
#include "store/OwnerOnly.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file reads as empty bytes, so tests compare against content without
    // a separate existence check.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT inside a void helper ends only the helper; the calling test keeps running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission bits and the setuid, setgid and sticky bits. A failed stat leaves the
    // zeroed struct, so a missing file reads as mode 0.
    return st.st_mode & 07777;
}

// A umask that leaves new files readable by the group and others, as many desktops' does.
struct LooseUmask
{
    // umask 002 would make new files 0664 and folders 0775, so any tighter mode seen later was set
    // on purpose; the destructor restores the previous mask.
    mode_t previous = ::umask(002);
    ~LooseUmask() { ::umask(previous); }
};

} // namespace

TEST(IniFile, MissingFileGivesDefaultsAndIsNotCreatedByReading)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vorlan.ini"));
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("MySQL"), QStringLiteral("database"), QStringLiteral("rirovozazav")),
              QStringLiteral("rirovozazav"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 787), 787);
    EXPECT_TRUE(ini.readBool(QStringLiteral("COMMON"), QStringLiteral("NavVisible"), true));
    // Reading with defaults does not create the file.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(IniFile, ReadsNumbersBooleansAndNamesWithoutRegardToCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vorlan.ini"));
    // The section is written as [common] but read as COMMON; values include a malformed number,
    // padding spaces and an empty value.
    writeBytes(path, "[common]\r\nwidth=900\r\nHeight=12x\r\nNavVisible=2\r\nDetails=0\r\nFontSize= 11 \r\n"
                     "NavWidth=\r\n");
    IniFile ini(path);
    struct Case { const char *key; int fallback; int expected; };
    const Case cases[] = {
        {"Width", 787, 900},    // key and section found whatever their case
        {"Height", 570, 570},   // a malformed number reads as the default
        {"Details", 1, 0},
        {"FontSize", 9, 11},
        {"NavWidth", 180, 180}, // empty value
        {"Missing", 7, 7},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.readInteger(QStringLiteral("COMMON"), QString::fromLatin1(c.key), c.fallback), c.expected) << c.key;
    // Any non-zero integer reads as true; 2 gives true.
    EXPECT_TRUE(ini.readBool(QStringLiteral("COMMON"), QStringLiteral("NavVisible"), false)); // any non-zero
    EXPECT_FALSE(ini.readBool(QStringLiteral("COMMON"), QStringLiteral("Details"), true));
}

TEST(IniFile, WritingKeepsUnknownKeysAndStoresWindows1251)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vorlan.ini"));
    // An existing file with a comment, another section and an extra key, all of which must survive
    // the writes.
    writeBytes(path, "; own comment\r\n[Other]\r\nkeep=me\r\n[MySQL]\r\nhostname=old\r\nextra=1\r\n");
    {
        IniFile ini(path);
        // Section and key differ in case from the file, yet the existing hostname entry is
        // replaced, stored under the spelling given here.
        ini.writeString(QStringLiteral("mysql"), QStringLiteral("HOSTNAME"), QStringLiteral("сервер"));
        ini.writeString(QStringLiteral("MySQL"), QStringLiteral("database"), QStringLiteral("фото"));
        ini.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 800);
    }
    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.contains("; own comment\r\n[Other]\r\nkeep=me\r\n"));
    EXPECT_TRUE(bytes.contains("extra=1"));
    EXPECT_TRUE(bytes.contains(cp1251::encode(QStringLiteral("HOSTNAME=сервер"))));
    // An absent section is appended with CRLF line ends.
    EXPECT_TRUE(bytes.contains("[COMMON]\r\nWidth=800\r\n"));
    IniFile reread(path);
    EXPECT_EQ(reread.readString(QStringLiteral("MySQL"), QStringLiteral("database"), {}), QStringLiteral("фото"));
    EXPECT_EQ(reread.readString(QStringLiteral("MySQL"), QStringLiteral("hostname"), {}), QStringLiteral("сервер"));
}

TEST(OwnerOnly, VorlanIniIsWrittenForItsOwnerAloneAndAnOlderLooserOneIsTightened)
{
    const LooseUmask umask;
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("Vorlan.ini"));
    IniFile(fresh).writeString(QStringLiteral("MySQL"), QStringLiteral("password"), QStringLiteral("секрет"));
    // A new settings file is owner-only despite the loose umask.
    EXPECT_EQ(modeOf(fresh), 0600u);

    const QString older = dir.filePath(QStringLiteral("older.ini"));
    // A byte outside plain ASCII in the old file checks that untouched lines come back byte for
    // byte.
    const QByteArray bytes = "; kept\r\n[MySQL]\r\npassword=x\xFF\r\n";
    writeBytes(older, bytes);
    ::chmod(QFile::encodeName(older).constData(), 0664);
    IniFile(older).writeString(QStringLiteral("COMMON"), QStringLiteral("Width"), QStringLiteral("800"));
    EXPECT_EQ(modeOf(older), 0600u);
    // Only the new section is appended; the old bytes are kept exactly, while the mode is
    // tightened from 0664 to 0600.
    EXPECT_EQ(readBytes(older), bytes + "\r\n[COMMON]\r\nWidth=800\r\n");
    // Hidden files are counted too, so a leftover temporary file from the rewrite would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary file left
}

TEST(OwnerOnly, TheDataFolderIsForItsOwnerAlone)
{
    testenv::programDir(); // the embedded server started on its folder
    EXPECT_EQ(modeOf(store::EmbeddedServer::dataDir()), 0700u);

    const LooseUmask umask;
    QTemporaryDir dir;
    const QString looser = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(looser));
    ::chmod(QFile::encodeName(looser).constData(), 0775);
    // An existing 0775 folder is tightened to 0700, and a missing one is created with its parents.
    EXPECT_TRUE(store::makeOwnerOnlyFolder(looser));
    EXPECT_EQ(modeOf(looser), 0700u);
    const QString fresh = dir.filePath(QStringLiteral("a/b/data"));
    EXPECT_TRUE(store::makeOwnerOnlyFolder(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);
    // Creating a folder under /proc fails, and that failure is reported as false, not thrown.
    EXPECT_FALSE(store::makeOwnerOnlyFolder(QStringLiteral("/proc/talvira-data")));
}

TEST(Cp1251, RoundTripsTheCodePageAndRefusesOtherCharactersByName)
{
    // Ё, №, the dash, guillemets and a no-break space are all in the code page and must
    // round-trip.
    const QString text = QStringLiteral("Ёлка №5 — «Москва» ё\u00A0");
    EXPECT_EQ(cp1251::decode(cp1251::encode(text)), text);
    try {
        cp1251::encode(QStringLiteral("Zoe 中"));
        FAIL() << "no refusal";
    } catch (const Error &e) {
        // The refusal names the offending character in guillemets; the Latin part is encodable.
        EXPECT_TRUE(e.message().contains(QStringLiteral("«中»"))) << e.message().toStdString();
    }
}

TEST(Script, SplitsStatementsOutsideQuotesAndComments)
{
    // Semicolons inside comments, single and double quotes, a doubled quote and a backslash escape
    // must not split statements. Blank lines must not yield empty ones, and the last statement has
    // no semicolon.
    const QString script = QStringLiteral(
        "-- heading; not a statement\n"
        "CREATE TABLE a (x INT); # trailing comment;\n"
        "\n\n"
        "INSERT INTO a VALUES ('semi;colon', \"double;\", 'it''s; fine', 'back\\'slash;');\n"
        "/* block; comment */ INSERT INTO a VALUES (1)\n");
    const QStringList statements = store::splitScript(script);
    ASSERT_EQ(statements.size(), 3);
    EXPECT_EQ(statements[0], QStringLiteral("CREATE TABLE a (x INT)"));
    EXPECT_EQ(statements[1],
              QStringLiteral("INSERT INTO a VALUES ('semi;colon', \"double;\", 'it''s; fine', 'back\\'slash;')"));
    EXPECT_EQ(statements[2], QStringLiteral("INSERT INTO a VALUES (1)"));
}

TEST(Script, NamedParametersAreFoundOutsideQuotesOnly)
{
    // ':no' and '12:30' sit inside quotes and are not parameters.
    const store::ParsedStatement p = store::parseNamedParameters(
        QStringLiteral("SELECT ':no', a FROM t WHERE fnum = :fnum AND onum = :onum AND t = '12:30'"));
    EXPECT_EQ(p.names, (QStringList{QStringLiteral("fnum"), QStringLiteral("onum")}));
    // Each parameter becomes ? in order, and the names are kept in that order for binding.
    EXPECT_EQ(p.sql, QStringLiteral("SELECT ':no', a FROM t WHERE fnum = ? AND onum = ? AND t = '12:30'"));
}

TEST(DataFolderLock, ASecondHolderIsToldTheCatalogueIsInUse)
{
    QTemporaryDir dir;
    // The returned lock holds the folder while it lives; reset releases it so a new lock succeeds.
    auto first = store::lockDataFolder(dir.path());
    try {
        store::lockDataFolder(dir.path());
        FAIL() << "second lock taken";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Каталог уже открыт другой копией программы")));
    }
    first.reset();
    EXPECT_NO_THROW(store::lockDataFolder(dir.path()));
}

TEST(ProgramThread, TheWindowsAndTheCatalogueRunOffTheFirstThread)
{
    // The test program starts as the program does: Qt's main thread is not the first thread,
    // whose stack bounds the server could only learn from /proc/self/maps at every statement.
    EXPECT_NE(gettid(), getpid());
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
}
