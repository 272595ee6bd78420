/*
 * Sets up one temporary program folder per process, copied from the source tree's schema,
 * templates and help, and starts the embedded server on its data folder whenever programDir is
 * asked. Every catalogue helper calls programDir first, then connects either to the embedded
 * server or, when TALVIRA_TEST_SHARED_SERVER is set, to the shared PrivateServer, whose account
 * limits names to "cat..." ones. Shutdown hooks collected here run newest first and are then
 * forgotten.
 */
#include "TestEnv.h"
#include "PrivateServer.h"

#include "app/MainFrm.h"
#include "store/DBMod.h"
#include "store/Script.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace testenv {
namespace {

// Copies hidden entries too, descending into subfolders.
void copyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QString &name : src.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString path = src.filePath(name);
        if (QFileInfo(path).isDir())
            copyTree(path, to + QLatin1Char('/') + name);
        else
            QFile::copy(path, to + QLatin1Char('/') + name);
    }
}

QTemporaryDir &folder()
{
    // The lambda runs once, on first use; the folder then lives, and is removed, with the process.
    static QTemporaryDir dir = [] {
        QTemporaryDir d(QDir::tempPath() + QStringLiteral("/talvira-test-XXXXXX"));
        const QString root = QStringLiteral(TALVIRA_SOURCE_DIR);
        copyTree(root + QStringLiteral("/schema"), d.path() + QStringLiteral("/schema"));
        copyTree(root + QStringLiteral("/templates"), d.path() + QStringLiteral("/templates"));
        copyTree(root + QStringLiteral("/help"), d.path() + QStringLiteral("/help"));
        return d;
    }();
    return dir;
}

} // namespace

QString programDir()
{
    const QString dir = folder().path() + QLatin1Char('/');
    store::EmbeddedServer::ensureStarted(dir + QStringLiteral("data"));
    return dir;
}

bool onSharedServer() { return qEnvironmentVariableIsSet("TALVIRA_TEST_SHARED_SERVER"); }

void createCatalogue(const QString &database)
{
    // Called for its side effect: the program folder and embedded server exist before the
    // connection opens.
    programDir();
    store::Connection server;
    if (onSharedServer())
        server.setParams(PrivateServer::instance().params());
    server.connect();
    const QString quoted = store::Connection::quoteIdentifier(database);
    // Dropping first makes the catalogue fresh even when a name is reused.
    server.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted);
    server.execute(QStringLiteral("CREATE DATABASE ") + quoted
                   + QStringLiteral(" CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
    server.execute(QStringLiteral("USE ") + quoted);
    store::runScriptFile(server, programDir() + QStringLiteral("schema/install_db.sql"));
}

std::unique_ptr<store::Connection> connect(const QString &database)
{
    programDir();
    auto connection = std::make_unique<store::Connection>();
    store::ConnectionParams p;
    p.host = QStringLiteral("localhost");
    p.user = QStringLiteral("root");
    p.database = database;
    // On the shared server the defaults are replaced wholesale, host and account included.
    if (onSharedServer())
        p = PrivateServer::instance().params(database);
    connection->setParams(p);
    connection->connect();
    return connection;
}

std::unique_ptr<TDBMod> makeDataModule(const QString &database)
{
    if (onSharedServer()) // the shared server's test account may use "cat..." databases only
        return makeSharedDataModule(database.startsWith(QLatin1String("cat")) ? database : QStringLiteral("cat_") + database);
    createCatalogue(database);
    return openDataModule(database);
}

std::unique_ptr<TDBMod> openDataModule(const QString &database)
{
    auto db = std::make_unique<TDBMod>(programDir());
    connectToCatalogue(*db, database);
    return db;
}

std::unique_ptr<TMainFrm> shownMainWindow(TDBMod &db)
{
    auto window = std::make_unique<TMainFrm>();
    window->setDataModule(db);
    // Set before show() so that showing already sees this size; processEvents lets the show be
    // handled before the caller looks at the window.
    window->screenSize = [] { return QSize(1920, 1080); };
    window->show();
    QApplication::processEvents();
    return window;
}

void connectToCatalogue(TDBMod &db, const QString &database)
{
    store::ConnectionParams p = db.MyServer.params();
    p.database = database;
    db.MyServer.setParams(p);
    db.MyServer.connect();
    db.StartDate = QDate::currentDate();
    db.LoadSettings();
    db.codec.applyFixed();
}

namespace {
std::vector<std::function<void()>> &serverEndHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}
} // namespace

void atServerEnd(std::function<void()> hook) { serverEndHooks().push_back(std::move(hook)); }

void runServerEndHooks()
{
    auto &hooks = serverEndHooks();
    // Hooks run newest first and are then dropped, so a second call does nothing.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        (*it)();
    hooks.clear();
}

QString uniqueDatabaseName(const QString &prefix)
{
    static int counter = 0;
    // The shared server's test account may use databases named "cat..." only.
    return QStringLiteral("%1%2_%3").arg(onSharedServer() ? QStringLiteral("cat_") : QString(), prefix).arg(++counter);
}

} // namespace testenv
