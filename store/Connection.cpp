/*
 * Runs SQL against MariaDB, either on the server embedded in the process or on shared servers
 * reached through the client library, both through one ClientApi table. The embedded server's
 * state is process-wide: ensureStarted locks the data folder and writes a marker that only the
 * destructor's clean shutdown removes. A Connection tries its servers in turn until one answers
 * and is synced; query and executeBound check the size and the disk room, send, and on failure let
 * recoverFrom reconnect or resend at most once. A scanner skips quotes and comments to turn named
 * parameters into placeholders and to split scripts, and Result wraps stored rows.
 */
#include "store/Connection.h"

#include "store/ClientApi.h"
#include "store/Cp1251.h"
#include "store/DataFolderLock.h"
#include "store/DiskSpace.h"
#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/MysqlValue.h"
#include "store/OwnerOnly.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace store {

// ---------------------------------------------------------------- embedded server

namespace {

// Process-wide, as the code runs one embedded server per process and refuses a second folder. It
// holds whether the server started, the absolute folder it serves, the folder to start on demand,
// and the data-folder lock held while it runs.
struct ServerState
{
    bool started = false;
    QString dataDir;
    QString plannedDir;
    std::unique_ptr<QLockFile> lock;
    // Set by lockDataFolder when another process holds the folder's lock, and read through
    // dataFolderHeldByAnotherCopy().
    bool heldByAnotherCopy = false;
};

// A function-local static, created on first use.
ServerState &serverState()
{
    static ServerState state;
    return state;
}

// The server's messages come in the session's code page: they quote names and values.
QString serverText(const char *message) { return cp1251::decode(message, qsizetype(std::strlen(message))); }

// The session's SQL mode, the same on the embedded server and on a shared one.
constexpr const char *kSqlMode =
    "SET SESSION sql_mode = 'STRICT_ALL_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,"
    "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'";

// Statements that only read, or that give room back, need no room on the disk.
bool writesData(const QString &sql)
{
    static const QStringList readers = {QStringLiteral("SELECT"), QStringLiteral("SHOW"), QStringLiteral("SET"),
                                        QStringLiteral("USE"), QStringLiteral("DROP"), QStringLiteral("DELETE"),
                                        QStringLiteral("DESCRIBE"), QStringLiteral("DESC"), QStringLiteral("EXPLAIN")};
    // Only the leading word counts: "  select * from t" yields select and needs no room, while
    // INSERT, or a statement that starts with a parenthesis (an empty word), counts as a write.
    const QString text = sql.trimmed();
    qsizetype end = 0;
    while (end < text.size() && text[end].isLetter())
        ++end;
    return !readers.contains(text.left(end), Qt::CaseInsensitive);
}

} // namespace

bool dataFolderHeldByAnotherCopy() { return serverState().heldByAnotherCopy; }

// Returns the held lock; the caller keeps it for as long as the folder must stay its own.
std::unique_ptr<QLockFile> lockDataFolder(const QString &dataDir)
{
    auto lock = std::make_unique<QLockFile>(dataDir + QStringLiteral("/talvira.lock"));
    lock->setStaleLockTime(0);
    // Cleared first, so the flag describes only the latest attempt.
    serverState().heldByAnotherCopy = false;
    // tryLock(0) returns at once instead of waiting for the other holder.
    if (!lock->tryLock(0)) {
        // LockFailedError means another process holds the lock; any other error is taken as the
        // folder being unwritable.
        if (lock->error() == QLockFile::LockFailedError) {
            serverState().heldByAnotherCopy = true;
            throw Error(QStringLiteral("Каталог уже открыт другой копией программы (папка данных %1). "
                                       "Перейдите в её окно или закройте её и запустите программу снова.")
                            .arg(QDir::toNativeSeparators(dataDir)));
        }
        throw Error(QStringLiteral("Не удается записать в папку данных каталога %1. "
                                   "Проверьте права на запись.")
                        .arg(QDir::toNativeSeparators(dataDir)));
    }
    return lock;
}

EmbeddedServer::EmbeddedServer() = default;

EmbeddedServer::~EmbeddedServer()
{
    ServerState &state = serverState();
    // Only a started server is shut down; the marker is removed while the lock is still held, so
    // no other copy can start on the folder in between.
    if (state.started) {
        mysql_library_end();
        state.started = false;
        // The server has shut down cleanly: nothing is left for recovery.
        QFile::remove(runningMarker(state.dataDir));
        state.lock.reset();
    }
}

void discardUnfinishedFirstStart(const QString &dataDir)
{
    // A crash (or kill) while the server made its recovery files for the first time can leave
    // them cut short, and the server then refuses every later start ("Size of control file is
    // smaller than expected"). Before any database exists they guard nothing, so they are made
    // afresh.
    if (!QFile::exists(runningMarker(dataDir)))
        return;
    // Each database is a subfolder of the data folder; when any is present the recovery files may
    // protect data, so they are kept.
    QDir dir(dataDir);
    if (!dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        return;
    // Only the files matching these two patterns are removed; everything else in the folder stays.
    const QStringList files = dir.entryList({QStringLiteral("aria_log*"), QStringLiteral("ddl_recovery*")}, QDir::Files);
    for (const QString &name : files)
        QFile::remove(dir.filePath(name));
}

QString runningMarker(const QString &dataDir) { return dataDir + QStringLiteral("/talvira.running"); }

// Compares the path written into the marker at the last start with the folder being opened now.
void checkNotMovedSinceACrash(const QString &dataDir)
{
    QFile marker(runningMarker(dataDir));
    if (!marker.open(QIODevice::ReadOnly))
        return; // the last run ended cleanly (or there was none)
    const QString lastPlace = QString::fromUtf8(marker.readAll()).trimmed();
    if (lastPlace.isEmpty() || lastPlace == dataDir)
        return; // a crash in this very place: the server recovers it
    if (QDir(dataDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        return; // no database yet: nothing to lose
    // The server's recovery log names the tables by the folder they were in; recovering here
    // would lose the last saved documents, or write into the old folder when it is still there.
    throw Error(QStringLiteral("Работа программы была прервана, когда её папка данных находилась в %1; после этого "
                               "папка была перемещена или скопирована в %2. Чтобы не потерять последние сохранённые "
                               "документы, запустите программу один раз в прежнем месте (%1) и закройте её обычным "
                               "образом; после этого папку можно переносить.")
                    .arg(QDir::toNativeSeparators(lastPlace), QDir::toNativeSeparators(dataDir)));
}

void EmbeddedServer::ensureStarted(const QString &dataDir)
{
    ServerState &state = serverState();
    const QString absolute = QDir(dataDir).absolutePath();
    // Starting again on the same folder does nothing; another folder is refused, as the process
    // runs one embedded server.
    if (state.started) {
        if (absolute != state.dataDir)
            throw Error(QStringLiteral("Встроенный сервер уже работает с папкой данных %1").arg(state.dataDir));
        return;
    }
    if (!makeOwnerOnlyFolder(absolute))
        throw Error(QStringLiteral("Не удается создать папку данных каталога %1. "
                                   "Проверьте права на запись в папку, в которой она находится.")
                        .arg(QDir::toNativeSeparators(absolute)));

    // The lock comes first, so the checks and the removal of recovery files below run only in the
    // process that owns the folder; if anything below throws, the local lock is destroyed and the
    // folder freed.
    auto lock = lockDataFolder(absolute);
    checkNotMovedSinceACrash(absolute);
    discardUnfinishedFirstStart(absolute);
    // Stays until the server has shut down cleanly; found at the next start, it tells that
    // the server will recover this folder and where the folder was then.
    writeWholeFile(runningMarker(absolute), absolute.toUtf8());

    const QByteArray datadirArg = "--datadir=" + QFile::encodeName(absolute);
    // The base folder is the data folder's parent.
    const QByteArray basedirArg = "--basedir=" + QFile::encodeName(QDir(absolute).filePath(QStringLiteral("..")));
    // Bounded, so the room kept free on the disk covers every page the cache may still write.
    const QByteArray pageCacheArg = "--aria-pagecache-buffer-size=" + QByteArray::number(kServerPageCache);
    // The first entry is a program name, because the library reads these options like a command
    // line; a null pointer ends the list.
    std::vector<QByteArray> args = {
        "talvira",
        "--no-defaults", // the machine's option files must not leak in
        basedirArg,
        datadirArg,
        "--skip-innodb",
        "--skip-grant-tables",
        "--log-short-format",
        "--max-allowed-packet=32M",
        "--default-storage-engine=Aria",
        pageCacheArg,
    };
    // argv points into the QByteArrays of args, which stay alive until the call returns.
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    if (mysql_library_init(int(args.size()), argv.data(), nullptr) != 0)
        throw Error(QStringLiteral("Не удается запустить встроенный сервер базы данных в папке %1")
                        .arg(QDir::toNativeSeparators(absolute)));
    // The state changes only after a successful start, so a failed start can be tried again.
    state.started = true;
    state.dataDir = absolute;
    state.lock = std::move(lock);
}

bool EmbeddedServer::isStarted() { return serverState().started; }
QString EmbeddedServer::dataDir() { return serverState().dataDir; }
void EmbeddedServer::setPlannedDataDir(const QString &dataDir) { serverState().plannedDir = dataDir; }

// ---------------------------------------------------------------- connection

namespace {

// An empty host, or plain localhost in any case and without a port, means the embedded server.
bool meansEmbedded(const QString &text)
{
    return text.isEmpty() || text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// One "host", "host:port" or "[IPv6]:port" of the list.
ServerAddress parseAddress(const QString &text)
{
    // Examples: "db1" gives host db1 and port 0, left to the client library's default; "db1:3307"
    // gives port 3307; "[::1]:3307" gives host ::1; a bare "::1" has two colons and is taken whole
    // as the host.
    ServerAddress server;
    QString host = text;
    QString port;
    if (text.startsWith(QLatin1Char('['))) { // [IPv6 address] with an optional port
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        // Without a closing bracket, the rest of the text is the host.
        host = close < 0 ? text.mid(1) : text.mid(1, close - 1);
        if (close >= 0 && text.mid(close + 1).startsWith(QLatin1Char(':')))
            port = text.mid(close + 2);
        else if (close >= 0 && close + 1 < text.size())
            port = text.mid(close + 1); // refused below as not a number
    } else if (text.count(QLatin1Char(':')) == 1) { // a bare IPv6 address has several
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon).trimmed();
        port = text.mid(colon + 1);
        // "db1:" gets a non-null blank port, so the check below refuses it instead of treating it
        // as having no port.
        if (port.isEmpty())
            port = QStringLiteral(" ");
    }
    // port stays a null string only when the text had no port part at all; only then is the
    // default kept.
    if (!port.isNull()) {
        bool ok = false;
        const uint number = port.trimmed().toUInt(&ok);
        if (!ok || number == 0 || number > 65535)
            throw Error(QStringLiteral("Неверный адрес сервера «%1»: после двоеточия должен стоять номер порта "
                                       "от 1 до 65535")
                            .arg(text));
        server.port = number;
    }
    if (host.isEmpty())
        throw Error(QStringLiteral("Неверный адрес сервера «%1»: не указано имя или адрес сервера").arg(text));
    server.host = host;
    return server;
}

} // namespace

// port and otherServers are reset first, so nothing of an earlier text survives. Example: "db1,
// db2:3307" gives host db1 with port 0 and one other server, db2:3307.
void applyHostText(ConnectionParams &params, const QString &hostText)
{
    const QString text = hostText.trimmed();
    params.port = 0;
    params.otherServers.clear();
    if (meansEmbedded(text)) {
        params.host = text;
        params.remote = false;
        return;
    }
    QList<ServerAddress> servers;
    // Empty items from doubled or trailing commas are skipped.
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QString address = item.trimmed();
        if (address.isEmpty())
            continue;
        if (items.size() > 1 && meansEmbedded(address))
            throw Error(QStringLiteral("Неверный список серверов «%1»: «localhost» без порта означает каталог в самой "
                                       "программе и не может стоять в списке. Сервер MariaDB на этом компьютере "
                                       "укажите как 127.0.0.1 или localhost:3306.")
                            .arg(text));
        servers << parseAddress(address);
    }
    if (servers.isEmpty())
        throw Error(QStringLiteral("Неверный список серверов «%1»: не указано ни одного сервера").arg(text));
    params.remote = true;
    params.host = servers.first().host;
    params.port = servers.first().port;
    params.otherServers = servers.mid(1);
}

// Port 0 prints the bare host; otherwise an IPv6 host is bracketed, so (::1, 3307) prints as
// [::1]:3307 and parses back the same.
QString addressText(const ServerAddress &server)
{
    if (server.port == 0)
        return server.host;
    const QString host = server.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + server.host + QLatin1Char(']')
                                                                : server.host;
    return host + QLatin1Char(':') + QString::number(server.port);
}

// The embedded server has no list and yields an empty one; for a remote server the first entry is
// host and port, then the others in order.
QList<ServerAddress> serverList(const ConnectionParams &params)
{
    if (!params.remote)
        return {};
    return QList<ServerAddress>{{params.host, params.port}} + params.otherServers;
}

// The reverse of applyHostText, for display: the addresses joined by a comma and a space.
QString hostText(const ConnectionParams &params)
{
    if (!params.remote)
        return params.host;
    QStringList texts;
    for (const ServerAddress &server : serverList(params))
        texts << addressText(server);
    return texts.join(QStringLiteral(", "));
}

// Codes after which the connection can no longer be used, whether the client or the server ended
// it; recoverFrom reconnects on them.
bool isConnectionLost(unsigned code)
{
    switch (code) {
    case 2002: // CR_CONNECTION_ERROR
    case 2003: // CR_CONN_HOST_ERROR
    case 2006: // CR_SERVER_GONE_ERROR
    case 2013: // CR_SERVER_LOST
    case 2026: // CR_SSL_CONNECTION_ERROR: on an encrypted connection the client library reports a
               // server gone under this number ("TLS/SSL error: unexpected eof while reading"), and
               // the connection is closed behind it
    case 2055: // CR_SERVER_LOST_EXTENDED
    case 1927: // ER_CONNECTION_KILLED
    case 1053: // ER_SERVER_SHUTDOWN
        return true;
    default:
        return false;
    }
}

bool isNodeOutOfCluster(unsigned code)
{
    // ER_UNKNOWN_COM_ERROR is what a Galera node answers while it is not part of the primary
    // component ("WSREP has not yet prepared node for application use"); ER_ERROR_DURING_COMMIT
    // what a write gets when the node loses it meanwhile ("Not connected to Primary Component").
    return code == 1047 || code == 1180;
}

// Errors where the statement lost a race with another session and may succeed if it is simply sent
// again.
bool isTransientConflict(unsigned code)
{
    return code == 1213    // ER_LOCK_DEADLOCK, also Galera's certification failure
           || code == 1205; // ER_LOCK_WAIT_TIMEOUT
}

// Starts on the embedded table, so close() has a table to call through before any connect.
Connection::Connection() : m_api(&embeddedApi()) {}

Connection::~Connection() { close(); }

// The server index goes back to the first entry; an open connection is not touched until
// connect().
void Connection::setParams(const ConnectionParams &params)
{
    m_params = params;
    m_serverIndex = 0;
}

// Reads the message and code from the handle; with no handle the code is 0, and an empty message
// is replaced by a general one.
void Connection::raise(const QString &statement) const
{
    QString message = m_mysql ? serverText(m_api->mysql_error(m_mysql)) : QString();
    const unsigned code = m_mysql ? m_api->mysql_errno(m_mysql) : 0;
    if (message.isEmpty())
        message = QStringLiteral("Ошибка сервера базы данных");
    throw DbError(message, code, statement);
}

void Connection::connect()
{
    // Closes any earlier handle, then starts from the first server.
    close();
    connectFrom(0);
}

void Connection::connectFrom(int first)
{
    const QList<ServerAddress> servers = serverList(m_params);
    // The embedded server or a single remote server is connected without the synced check and
    // without failover; servers.value(0) is a default address in the embedded case, and connectTo
    // ignores its host.
    if (servers.size() <= 1) {
        connectTo(servers.value(0), false);
        m_serverIndex = 0;
        return;
    }
    QStringList failures;
    unsigned code = 0;
    for (qsizetype i = 0; i < servers.size(); ++i) {
        // Starts at first and wraps round: with three servers and first 2, the order is 2, 0, 1.
        const int index = int((first + i) % servers.size());
        try {
            connectTo(servers[index], true);
            m_serverIndex = index;
            return;
        } catch (const DbError &e) {
            failures << addressText(servers[index]) + QStringLiteral(": ") + e.message();
            code = e.code();
        }
    }
    // The thrown error carries the code of the last server tried.
    throw DbError(QStringLiteral("Ни один из серверов каталога не готов к работе (%1)").arg(failures.join(QStringLiteral("; "))),
                  code);
}

void Connection::connectTo(const ServerAddress &server, bool requireSynced)
{
    // The embedded server starts here on demand when a folder was planned with setPlannedDataDir
    // and nothing has started it yet.
    if (!m_params.remote && !EmbeddedServer::isStarted() && !serverState().plannedDir.isEmpty())
        EmbeddedServer::ensureStarted(serverState().plannedDir);
    const ClientApi &api = m_params.remote ? remoteApi() : embeddedApi();
    MYSQL *mysql = api.mysql_init(nullptr);
    if (!mysql)
        throw DbError(QStringLiteral("Недостаточно памяти для соединения с базой данных"), 0);
    // The guard closes the handle on every throw below; it is released into m_mysql only at the
    // end.
    auto guard = std::unique_ptr<MYSQL, decltype(api.mysql_close)>(mysql, api.mysql_close);

    if (m_params.remote) {
        // Encrypted whenever the server offers TLS; a server without it is still reached, as
        // the client library does not require TLS unless told to verify the server.
        api.mysql_ssl_set(mysql, nullptr, nullptr, nullptr, nullptr, nullptr);
        // A server or network that stops answering is reported instead of freezing the window.
        const unsigned connectTimeout = 10, ioTimeout = 300;
        api.mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
        api.mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
        api.mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
        const unsigned tcp = MYSQL_PROTOCOL_TCP;
        // Forcing TCP makes a host such as localhost:3306 reach the network port instead of the
        // client library's local socket.
        api.mysql_options(mysql, MYSQL_OPT_PROTOCOL, &tcp);
    } else {
        api.mysql_options(mysql, MYSQL_OPT_USE_EMBEDDED_CONNECTION, nullptr);
    }
    // The session talks cp1251 on both libraries, which is why every statement and value is
    // encoded and decoded with cp1251.
    api.mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "cp1251");

    const QByteArray host = server.host.toUtf8();
    const QByteArray user = cp1251::encode(m_params.user);
    // A shared server's accounts are made with today's clients, which send the password as
    // UTF-8; the embedded server checks no password at all.
    const QByteArray password = m_params.remote ? m_params.password.toUtf8() : cp1251::encode(m_params.password);
    const QByteArray database = cp1251::encode(m_params.database);
    // When the library gives no message (the embedded server on a missing database), the failure
    // is reported as an unknown database with code 1049, the server's own code for that case, or
    // as a general connect failure when no database was asked for.
    auto fail = [&](const QString &statement) {
        QString message = serverText(api.mysql_error(mysql));
        unsigned code = api.mysql_errno(mysql);
        if (message.isEmpty()) {
            message = m_params.database.isEmpty()
                          ? QStringLiteral("Не удается подключиться к серверу базы данных")
                          : QStringLiteral("Unknown database '%1'").arg(m_params.database);
            code = code ? code : 1049;
        }
        throw DbError(message, code, statement);
    };
    // The two columns of a SHOW statement as name and value.
    auto readPairs = [&](const char *sql) {
        if (api.mysql_query(mysql, sql) != 0)
            fail(QString::fromLatin1(sql));
        QHash<QString, QByteArray> values;
        if (MYSQL_RES *res = api.mysql_store_result(mysql)) {
            while (MYSQL_ROW row = api.mysql_fetch_row(res))
                if (row[0] && row[1])
                    values.insert(QString::fromLatin1(row[0]).toLower(), QByteArray(row[1]));
            api.mysql_free_result(res);
        }
        return values;
    };
    // No database is passed here; it is selected separately below.
    if (!api.mysql_real_connect(mysql, m_params.remote ? host.constData() : nullptr, user.constData(),
                                password.constData(), nullptr, m_params.remote ? server.port : 0, nullptr, 0))
        fail(QString());
    const QHash<QString, QByteArray> variables = readPairs(
        "SHOW VARIABLES WHERE Variable_name IN ('max_allowed_packet', 'wsrep_on', 'wsrep_max_ws_size')");
    // wsrep_on is ON only on a Galera node; on any other server the cluster checks and settings
    // are skipped.
    const bool clusterNode = variables.value(QStringLiteral("wsrep_on")).toUpper() == "ON";
    if (clusterNode && requireSynced) {
        // A node that is joining, giving its state to another one or cut off from the others
        // would refuse the catalogue's statements, or block them, until it is synced.
        const QHash<QString, QByteArray> status =
            readPairs("SHOW STATUS WHERE Variable_name IN ('wsrep_local_state_comment', 'wsrep_ready')");
        const QByteArray state = status.value(QStringLiteral("wsrep_local_state_comment"));
        const QByteArray ready = status.value(QStringLiteral("wsrep_ready"));
        // The code 1047 is one that isNodeOutOfCluster knows, so a node that fails this check is
        // treated like a node out of the cluster.
        if (state != "Synced" || ready.toUpper() != "ON")
            throw DbError(QStringLiteral("узел кластера не готов к работе (состояние %1, wsrep_ready %2)")
                              .arg(QString::fromLatin1(state.isEmpty() ? QByteArrayLiteral("?") : state),
                                   QString::fromLatin1(ready.isEmpty() ? QByteArrayLiteral("?") : ready)),
                          1047);
    }
    // The database is chosen apart from the connection: the embedded server reports a missing
    // database on connect without failing the call.
    if (!m_params.database.isEmpty() && api.mysql_select_db(mysql, database.constData()) != 0)
        fail(QStringLiteral("USE ") + quoteIdentifier(m_params.database));
    // The SQL mode is set on every new session, including one made after a lost connection.
    if (api.mysql_query(mysql, kSqlMode) != 0)
        fail(QString::fromLatin1(kSqlMode));
    // A cluster node applies the other nodes' writes a moment after they are committed: each
    // read first waits for those, so a save made at another site, or just before the connection
    // moved here, is seen.
    static const char causalReads[] = "SET SESSION wsrep_sync_wait = 1";
    if (clusterNode && api.mysql_query(mysql, causalReads) != 0)
        fail(QString::fromLatin1(causalReads));
    // The table, handle and limits are taken only after every step succeeded, so a failed connect
    // leaves the previous state as it was.
    m_api = &api;
    // A server that does not report max_allowed_packet leaves the limit at 0, which exceededLimit
    // reads as no limit; a server outside a cluster has no write-set limit.
    m_maxPacket = variables.value(QStringLiteral("max_allowed_packet")).toULongLong();
    m_maxWriteSet = clusterNode ? variables.value(QStringLiteral("wsrep_max_ws_size")).toULongLong() : 0;
    m_lost = false;
    // Ownership of the handle passes from the guard to the connection.
    m_mysql = guard.release();
}

QString Connection::tlsCipher() const
{
    // Empty for the embedded server and for an unencrypted connection.
    const char *cipher = m_mysql && m_api->remote ? m_api->mysql_get_ssl_cipher(m_mysql) : nullptr;
    return cipher ? QString::fromLatin1(cipher) : QString();
}

// Mebibytes with one decimal: 3670016 bytes gives 3.5.
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1); }

// The packet limit is checked first, so it is the one reported when both are exceeded. Example:
// with max_allowed_packet at 33554432, a statement of 33553500 bytes plus 1024 bytes of framing
// exceeds it.
std::optional<WriteLimit> Connection::exceededLimit(qint64 statementBytes, qint64 writeSetBytes) const
{
    // The statement travels with a little framing; a row at the limit itself is refused by the
    // server with a bare "packet too large" and a dropped connection.
    constexpr qint64 kFraming = 1024;
    if (m_maxPacket != 0 && statementBytes + kFraming > qint64(m_maxPacket))
        return WriteLimit{qint64(m_maxPacket), QStringLiteral("max_allowed_packet")};
    if (m_maxWriteSet != 0 && writeSetBytes + kFraming > qint64(m_maxWriteSet))
        return WriteLimit{qint64(m_maxWriteSet), QStringLiteral("wsrep_max_ws_size")};
    return std::nullopt;
}

void Connection::requirePacket(qint64 bytes, const QString &sql) const
{
    // A plain statement's whole size counts toward both limits.
    const std::optional<WriteLimit> limit = exceededLimit(bytes, bytes);
    if (!limit)
        return;
    // The error carries 1153, the code the server itself uses for an oversized packet.
    throw DbError(QStringLiteral("Запись не сохранена: её размер %1 МБ больше, чем сервер базы данных принимает за "
                                 "один раз (%2 МБ, параметр сервера %3). Уменьшите изображение или попросите "
                                 "администратора сервера увеличить %3.")
                      .arg(megabytes(bytes), megabytes(limit->bytes), limit->setting),
                  1153, sql); // ER_NET_PACKET_TOO_LARGE
}

// Returns true when the failed statement should be sent again. Only the first failure (attempt 0)
// is recovered; a second failure of the same statement returns false and is raised.
bool Connection::recoverFrom(const DbErrorInfo &failure, const QString &sql, int attempt)
{
    if (attempt > 0)
        return false;
    // A node that leaves the cluster is worth a reconnect only when another server can take over.
    if (isConnectionLost(failure.code) || (isNodeOutOfCluster(failure.code) && serverList(m_params).size() > 1))
        return recoverConnection(failure, sql);
    // A read has changed nothing: sent again at once, the person sees no conflict.
    return isTransientConflict(failure.code) && !writesData(sql);
}

// Reconnects, and returns true only for a read, which can be resent; for a write it reconnects and
// then throws, so the person decides whether to save again.
bool Connection::recoverConnection(const DbErrorInfo &failure, const QString &sql)
{
    const QList<ServerAddress> servers = serverList(m_params);
    // The lost index is kept before close, since connectFrom overwrites m_serverIndex.
    const int lostIndex = m_serverIndex;
    const QString lost = addressText(servers.value(lostIndex));
    close();
    try {
        // The server that was lost is tried last: the others hold the same catalogue.
        connectFrom(lostIndex + 1);
    } catch (const DbError &) {
        // m_lost makes the next statement try to reconnect through requireConnected instead of
        // failing for want of a handle.
        m_lost = true;
        // With a single server, connectFrom reconnects to that same one, so the message names no
        // server.
        if (servers.size() > 1)
            throw DbError(QStringLiteral("Связь с сервером базы данных %1 потеряна (%2), и ни один из серверов каталога "
                                         "сейчас не готов к работе. Последнее действие не выполнено, изменения не "
                                         "сохранены. Проверьте, работают ли серверы и сеть, и повторите.")
                              .arg(lost, failure.message),
                          failure.code, sql);
        throw DbError(QStringLiteral("Связь с сервером базы данных потеряна (%1), и восстановить её не удалось. "
                                     "Последнее действие не выполнено, изменения не сохранены. Проверьте, "
                                     "работает ли сервер и сеть, и повторите.")
                          .arg(failure.message),
                      failure.code, sql);
    }
    // moved is true when a different server of the list answered.
    const bool moved = m_serverIndex != lostIndex;
    if (moved && onServerChanged)
        onServerChanged(servers.value(lostIndex), servers.value(m_serverIndex));
    // A read is then sent again by the caller's loop on the new connection.
    if (!writesData(sql))
        return true;
    // The server may or may not have carried out a write before the connection broke: it is
    // not sent twice behind the user's back.
    if (moved)
        throw DbError(QStringLiteral("Связь с сервером базы данных %1 потеряна (%2). Работа продолжается на сервере "
                                     "%3, но последнее действие не выполнено: изменения не сохранены. Проверьте "
                                     "данные и сохраните их ещё раз.")
                          .arg(lost, failure.message, addressText(currentServer())),
                      failure.code, sql);
    throw DbError(QStringLiteral("Связь с сервером базы данных была потеряна (%1). Соединение восстановлено, но "
                                 "последнее действие не выполнено: изменения не сохранены. Проверьте данные и "
                                 "сохраните их ещё раз.")
                      .arg(failure.message),
                  failure.code, sql);
}

// After a lost connection whose reconnect failed, each later statement tries the servers again,
// starting after the lost one.
void Connection::requireConnected(const QString &sql)
{
    if (!m_mysql && m_lost) {
        const int lostIndex = m_serverIndex;
        try {
            connectFrom(lostIndex + 1);
        } catch (const DbError &e) {
            m_lost = true;
            throw DbError(QStringLiteral("Нет связи с сервером базы данных (%1). Действие не выполнено, изменения не "
                                         "сохранены. Проверьте, работает ли сервер и сеть, и повторите.")
                              .arg(e.message()),
                          e.code(), sql);
        }
        if (m_serverIndex != lostIndex && onServerChanged) {
            const QList<ServerAddress> servers = serverList(m_params);
            onServerChanged(servers.value(lostIndex), servers.value(m_serverIndex));
        }
    }
    // No handle and no loss: the connection was never opened or was closed on purpose.
    if (!m_mysql)
        throw DbError(QStringLiteral("Нет соединения с базой данных"), 0, sql);
}

// Hands the statement's size to requireRoomFor for the data folder; reads and shared servers skip
// the check.
void Connection::requireRoom(const QString &sql, qint64 bytes) const
{
    // A shared server looks after its own disks.
    if (m_params.remote || !EmbeddedServer::isStarted() || !writesData(sql))
        return;
    requireRoomFor(EmbeddedServer::dataDir(), bytes);
}

void Connection::close()
{
    // Clearing m_lost means that an explicit close stops the automatic reconnect.
    m_lost = false;
    m_sessionValues.clear();
    // Prepared statements are closed before the handle they were made on.
    forgetAllPrepared();
    if (m_mysql) {
        m_api->mysql_close(m_mysql);
        m_mysql = nullptr;
    }
}

QStringList Connection::databaseNames()
{
    // On a closed connection, a temporary one is opened without a database, so listing works even
    // when the configured database is missing.
    Connection probe;
    Connection *conn = this;
    if (!isConnected()) {
        ConnectionParams p = m_params;
        p.database.clear();
        probe.setParams(p);
        probe.connect();
        conn = &probe;
    }
    QStringList names;
    // r is declared after probe and so is destroyed first, freeing its rows while the probe's
    // handle is still open.
    Result r = conn->query(QStringLiteral("SHOW DATABASES"));
    while (r.next())
        names << r.text(0);
    return names;
}

bool Connection::namesIgnoreCase()
{
    // lower_case_table_names of 1 or 2 means the server compares names without case; 0 means with
    // case.
    Result r = query(QStringLiteral("SELECT @@lower_case_table_names"));
    return r.next() && r.integer(0) != 0;
}

void Connection::execute(const QString &sql)
{
    forgetAllPrepared();
    // A statement that returns rows anyway (SHOW, a script's SELECT) leaves nothing pending.
    query(sql);
    // The Result from query is a temporary that is freed at once; the insert id and affected rows
    // are then read from the handle.
    m_lastInsertId = m_api->mysql_insert_id(m_mysql);
    m_affectedRows = m_api->mysql_affected_rows(m_mysql);
}

Result Connection::query(const QString &sql)
{
    requireConnected(sql);
    // Encoded once, so the size checks and the bytes sent agree.
    const QByteArray bytes = cp1251::encode(sql);
    requirePacket(bytes.size(), sql);
    requireRoom(sql, bytes.size());
    // attempt is 0 on the first send and 1 on the single resend recoverFrom allows; recovery may
    // have replaced the handle, so each pass reads m_mysql anew.
    for (int attempt = 0;; ++attempt) {
        // The connection may also break while the rows come: that is the same lost connection.
        if (m_api->mysql_real_query(m_mysql, bytes.constData(), bytes.size()) == 0) {
            // The whole result is stored on the client, which is why rowCount can give the count
            // at once.
            if (MYSQL_RES *res = m_api->mysql_store_result(m_mysql))
                return Result(res, *m_api);
            // No result and no columns means a statement that returns no rows; columns without a
            // stored result mean the rows were lost on the way, and this falls through as a
            // failure.
            if (m_api->mysql_field_count(m_mysql) == 0)
                return Result();
        }
        if (!recoverFrom({serverText(m_api->mysql_error(m_mysql)), m_api->mysql_errno(m_mysql)}, sql, attempt))
            raise(sql);
    }
}

namespace {

// One bound value with the buffer the C API reads it from.
struct BoundValue
{
    // The C API reads values through pointers into these members, so a BoundValue must stay in
    // place until the statement has run.
    QByteArray bytes;
    long long integer = 0;
    double real = 0;
    unsigned long length = 0;
    my_bool isNull = 0;
};

// Fills bind for one value: NULL or invalid becomes MYSQL_TYPE_NULL, integers are widened to 64
// bits, and text types keep their bytes in buffer with bind pointing at them.
void bindValue(const QVariant &value, MYSQL_BIND &bind, BoundValue &buffer)
{
    // Zeroed first, so every field not set below is 0.
    std::memset(&bind, 0, sizeof bind);
    if (!value.isValid() || value.isNull()) {
        bind.buffer_type = MYSQL_TYPE_NULL;
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
        buffer.integer = value.toLongLong();
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &buffer.integer;
        return;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Values above the signed range pass as their bit pattern, and is_unsigned tells the
        // server to read them as unsigned: 2^64-1 travels as -1 with the flag set.
        buffer.integer = static_cast<long long>(value.toULongLong());
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.is_unsigned = 1;
        bind.buffer = &buffer.integer;
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        buffer.real = value.toDouble();
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &buffer.real;
        return;
    // Dates travel as ISO text: the embedded server reads MYSQL_TIME parameters as a zero date
    // ('0000-00-00'), which strict mode refuses.
    case QMetaType::QDate:
        buffer.bytes = value.toDate().toString(Qt::ISODate).toLatin1();
        bind.buffer_type = MYSQL_TYPE_STRING;
        break;
    case QMetaType::QDateTime:
        buffer.bytes = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        bind.buffer_type = MYSQL_TYPE_STRING;
        break;
    case QMetaType::QByteArray:
        buffer.bytes = value.toByteArray();
        bind.buffer_type = MYSQL_TYPE_LONG_BLOB;
        break;
    default:
        // Any other type goes as its text form in cp1251.
        buffer.bytes = cp1251::encode(value.toString());
        bind.buffer_type = MYSQL_TYPE_STRING;
        break;
    }
    // length is a member of buffer, so bind.length stays valid as long as buffer lives.
    buffer.length = static_cast<unsigned long>(buffer.bytes.size());
    bind.buffer = buffer.bytes.data();
    bind.buffer_length = buffer.length;
    bind.length = &buffer.length;
}

} // namespace

namespace {
// At most this many prepared statements stay open per connection.
constexpr size_t kPreparedKept = 8;
}

// The cache is kept with the most recently used statement first, keyed by the encoded text.
MYSQL_STMT *Connection::prepared(const QByteArray &sql, const QString &statement)
{
    for (size_t i = 0; i < m_prepared.size(); ++i) {
        if (m_prepared[i].sql == sql) {
            // A hit moves to the front: with A, B, C cached, using C gives C, A, B.
            std::rotate(m_prepared.begin(), m_prepared.begin() + qsizetype(i), m_prepared.begin() + qsizetype(i) + 1);
            return m_prepared.front().stmt;
        }
    }
    std::unique_ptr<MYSQL_STMT, decltype(m_api->mysql_stmt_close)> stmt(m_api->mysql_stmt_init(m_mysql),
                                                                          m_api->mysql_stmt_close);
    // A null statement is reported with the connection's own error.
    if (!stmt)
        raise(statement);
    // When prepare fails, the unique_ptr closes the new statement.
    if (m_api->mysql_stmt_prepare(stmt.get(), sql.constData(), sql.size()) != 0)
        throw DbError(serverText(m_api->mysql_stmt_error(stmt.get())), m_api->mysql_stmt_errno(stmt.get()), statement);
    // When the cache is full, the least recently used statement at the back is closed to make
    // room.
    if (m_prepared.size() >= kPreparedKept) {
        m_api->mysql_stmt_close(m_prepared.back().stmt);
        m_prepared.pop_back();
    }
    m_prepared.insert(m_prepared.begin(), Prepared{sql, stmt.release()});
    return m_prepared.front().stmt;
}

// A statement that is not in the cache is left alone.
void Connection::forgetPrepared(MYSQL_STMT *stmt)
{
    for (auto it = m_prepared.begin(); it != m_prepared.end(); ++it) {
        if (it->stmt == stmt) {
            m_api->mysql_stmt_close(stmt);
            m_prepared.erase(it);
            return;
        }
    }
}

void Connection::forgetAllPrepared()
{
    for (const Prepared &p : m_prepared)
        m_api->mysql_stmt_close(p.stmt);
    m_prepared.clear();
}

// Returns the affected rows and records the insert id.
quint64 Connection::executeBound(const QString &sql, const QVariantList &values)
{
    requireConnected(sql);
    const QByteArray text = cp1251::encode(sql);

    // Both vectors are sized once and never grow, so the pointers that bindValue stores into
    // buffers stay valid.
    std::vector<MYSQL_BIND> binds(values.size());
    std::vector<BoundValue> buffers(values.size());
    qint64 bytes = text.size();
    for (qsizetype i = 0; i < values.size(); ++i) {
        bindValue(values[i], binds[i], buffers[i]);
        // The size estimate allows 8 bytes per value beyond its data; integers and reals have
        // length 0 and count 8. Example: a 100-byte text with values of 10 and 0 bytes is
        // estimated at 126.
        bytes += qint64(buffers[i].length) + 8;
    }
    requirePacket(bytes, sql);
    requireRoom(sql, bytes);

    for (int attempt = 0;; ++attempt) {
        MYSQL_STMT *stmt = nullptr;
        try {
            // A prepare that fails, for instance on a lost connection, goes through the same
            // recovery as a failed execute.
            stmt = prepared(text, sql);
        } catch (const DbError &e) {
            if (!recoverFrom({e.message(), e.code()}, sql, attempt))
                throw;
            continue;
        }
        // A count mismatch comes from the caller and is thrown at once, with no retry.
        if (m_api->mysql_stmt_param_count(stmt) != unsigned(values.size()))
            throw DbError(QStringLiteral("Число параметров не совпадает с запросом"), 0, sql);
        // With no values, bind_param is skipped.
        if ((binds.empty() || m_api->mysql_stmt_bind_param(stmt, binds.data()) == 0)
            && m_api->mysql_stmt_execute(stmt) == 0) {
            // Rows a statement returns are discarded, so the handle can run the next statement.
            if (m_api->mysql_stmt_field_count(stmt) != 0)
                m_api->mysql_stmt_free_result(stmt);
            m_lastInsertId = m_api->mysql_stmt_insert_id(stmt);
            return m_api->mysql_stmt_affected_rows(stmt);
        }
        // A failed statement is not kept: the next use prepares afresh.
        const DbErrorInfo failure{serverText(m_api->mysql_stmt_error(stmt)), m_api->mysql_stmt_errno(stmt)};
        // The failure was read just before, while the statement still existed; after it is closed,
        // a resend prepares afresh on whatever handle recovery leaves.
        forgetPrepared(stmt);
        if (!recoverFrom(failure, sql, attempt))
            throw DbError(failure.message, failure.code, sql);
    }
}

quint64 Connection::execute(const QString &sql, const QVariantMap &params)
{
    // Values are taken in the order the names appear, so a name used twice fills two placeholders,
    // and entries of params the text does not name are ignored. A missing name throws before
    // anything is sent.
    const ParsedStatement parsed = parseNamedParameters(sql);
    QVariantList values;
    values.reserve(parsed.names.size());
    for (const QString &name : parsed.names) {
        const auto it = params.constFind(name);
        if (it == params.constEnd())
            throw DbError(QStringLiteral("Не задан параметр %1").arg(name), 0, sql);
        values << *it;
    }
    return executeBound(parsed.sql, values);
}

// Builds an SQL literal to insert directly into statement text: NULL, a number, a quoted ISO date,
// a hex blob or an escaped cp1251 string.
QByteArray Connection::literal(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return QByteArrayLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough for a double to read back as the same value.
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return '\'' + value.toDate().toString(Qt::ISODate).toLatin1() + '\'';
    case QMetaType::QByteArray:
        // Bytes go as hex, X'0aff' for two bytes, so no escaping is needed and any byte passes.
        return "X'" + value.toByteArray().toHex() + '\'';
    default:
        break;
    }
    const QByteArray text = cp1251::encode(value.toString());
    // Escaping at most doubles each byte, plus one byte for the terminating zero.
    QByteArray escaped(text.size() * 2 + 1, Qt::Uninitialized);
    unsigned long n;
    // With a handle, the escaping follows the connection's character set; without one, the
    // library's function that needs no connection is used.
    if (m_mysql)
        n = m_api->mysql_real_escape_string(m_mysql, escaped.data(), text.constData(), text.size());
    else
        n = mysql_escape_string(escaped.data(), text.constData(), text.size());
    escaped.truncate(qsizetype(n));
    return '\'' + escaped + '\'';
}

QString Connection::quoteIdentifier(const QString &name)
{
    // Backticks inside the name are doubled: a`b becomes `a``b`.
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

// ---------------------------------------------------------------- SQL text scanning

namespace {

// Calls onCode(i) for each character outside quotes and comments, and tells where a statement
// may end. The scanner knows MySQL's quotes (' " `), backslash escapes inside string quotes and
// the three comment forms.
template <typename OnCode>
void scanSql(const QString &sql, OnCode onCode)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`') {
            const qsizetype start = i++;
            while (i < n) {
                // A backslash skips itself and the next character inside ' and " quotes; backtick
                // identifiers have no escapes.
                if (sql[i] == u'\\' && c != u'`') {
                    i += 2;
                    continue;
                }
                if (sql[i] == c) {
                    // A doubled quote, as in 'it''s', stays inside the span.
                    if (i + 1 < n && sql[i + 1] == c) { // doubled quote
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            onCode(start, i + 1, false); // the quoted span, whole
            ++i;
        } else if (c == u'#' || (c == u'-' && i + 1 < n && sql[i + 1] == u'-'
                                 && (i + 2 >= n || sql[i + 2].isSpace()))) {
            // The -- form counts only when followed by whitespace or the end of the text, so a--b
            // stays an expression; the comment stops before the newline, which is then scanned as
            // code.
            while (i < n && sql[i] != u'\n')
                ++i;
            onCode(i, i, true); // a comment: nothing of it is code
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment takes in the rest of the text.
            i = end < 0 ? n : end + 2;
            onCode(i, i, true);
        } else {
            onCode(i, i + 1, false);
            ++i;
        }
    }
}

} // namespace

// Example: "UPDATE t SET a = :a WHERE id = :id" becomes "UPDATE t SET a = ? WHERE id = ?", with
// names a and id and positions at the offsets of the two marks.
ParsedStatement parseNamedParameters(const QString &sql)
{
    ParsedStatement out;
    out.sql.reserve(sql.size());
    qsizetype skipUntil = 0;
    scanSql(sql, [&](qsizetype from, qsizetype to, bool comment) {
        // The characters of a name just replaced arrive one by one after it and are dropped here.
        if (from < skipUntil)
            return;
        if (comment) {
            // A comment becomes one space, so the words on either side stay apart.
            out.sql += u' ';
            return;
        }
        const bool single = to == from + 1;
        // Only a bare colon followed by a letter or underscore starts a name, and not one right
        // after another colon: in a::b neither colon does. Quoted spans arrive whole and are never
        // searched.
        if (single && sql[from] == u':' && from + 1 < sql.size()
            && (sql[from + 1].isLetter() || sql[from + 1] == u'_')
            && (from == 0 || sql[from - 1] != u':')) {
            qsizetype end = from + 1;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
                ++end;
            out.names << sql.mid(from + 1, end - from - 1);
            out.positions << out.sql.size();
            out.sql += u'?';
            skipUntil = end;
            return;
        }
        out.sql += QStringView(sql).mid(from, to - from);
    });
    return out;
}

// Splits on semicolons outside quotes and comments; blank statements are dropped, and a last
// statement without a semicolon is kept: "A; ;B" gives A and B.
QStringList splitScript(const QString &script)
{
    QStringList statements;
    QString current;
    scanSql(script, [&](qsizetype from, qsizetype to, bool comment) {
        if (comment) {
            current += u' ';
            return;
        }
        if (to == from + 1 && script[from] == u';') {
            const QString s = current.trimmed();
            if (!s.isEmpty())
                statements << s;
            current.clear();
            return;
        }
        current += QStringView(script).mid(from, to - from);
    });
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        statements << rest;
    return statements;
}

// ---------------------------------------------------------------- result

Result::Result(st_mysql_res *res, const ClientApi &api)
    : m_res(res), m_api(&api), m_columns(res ? int(api.mysql_num_fields(res)) : 0)
{}

// A moved-from result holds null and frees nothing.
Result::~Result()
{
    if (m_res)
        m_api->mysql_free_result(m_res);
}

Result::Result(Result &&other) noexcept
    : m_res(std::exchange(other.m_res, nullptr)), m_api(other.m_api), m_columns(other.m_columns),
      m_row(std::exchange(other.m_row, nullptr)), m_lengths(std::exchange(other.m_lengths, nullptr))
{}

Result &Result::operator=(Result &&other) noexcept
{
    // Frees its own rows before taking the other's.
    if (this != &other) {
        if (m_res)
            m_api->mysql_free_result(m_res);
        m_res = std::exchange(other.m_res, nullptr);
        m_api = other.m_api;
        m_columns = other.m_columns;
        m_row = std::exchange(other.m_row, nullptr);
        m_lengths = std::exchange(other.m_lengths, nullptr);
    }
    return *this;
}

QString Result::columnName(int column) const
{
    return QString::fromLatin1(m_api->mysql_fetch_field_direct(m_res, unsigned(column))->name);
}

// Returns -1 when no column has that name; names are compared without case.
int Result::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns; ++i)
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Exact at once, because query stores the whole result on the client.
quint64 Result::rowCount() const { return m_res ? m_api->mysql_num_rows(m_res) : 0; }

bool Result::next()
{
    if (!m_res)
        return false;
    m_row = m_api->mysql_fetch_row(m_res);
    // Lengths are fetched for each row, since values may contain zero bytes.
    m_lengths = m_row ? m_api->mysql_fetch_lengths(m_res) : nullptr;
    return m_row != nullptr;
}

// Before the first next() and after the last row, every column reads as NULL.
bool Result::isNull(int column) const { return !m_row || !m_row[column]; }

QVariant Result::value(int column) const
{
    // The kind comes from the column's field metadata, so each column converts by its declared
    // type.
    const auto kind = detail::kindOf(*m_api->mysql_fetch_field_direct(m_res, unsigned(column)));
    return detail::toVariant(kind, m_row ? m_row[column] : nullptr, m_lengths ? m_lengths[column] : 0);
}

QString Result::text(int column) const
{
    // The lengths are used instead of zero termination, so bytes after a zero are kept.
    return isNull(column) ? QString() : cp1251::decode(m_row[column], qsizetype(m_lengths[column]));
}

qint64 Result::integer(int column) const
{
    if (isNull(column))
        return 0;
    // NULL and text that is not a number both give 0; fromRawData reads the row without copying
    // it.
    return QByteArray::fromRawData(m_row[column], qsizetype(m_lengths[column])).toLongLong();
}

QByteArray Result::bytes(int column) const
{
    return isNull(column) ? QByteArray() : QByteArray(m_row[column], qsizetype(m_lengths[column]));
}

} // namespace store
