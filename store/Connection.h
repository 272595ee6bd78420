#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct st_mysql;
struct st_mysql_res;
struct st_mysql_stmt;

namespace store {

struct ClientApi;

// One server of the catalogue: a host name or address, and its TCP port (0: the usual 3306).
struct ServerAddress
{
    QString host;
    unsigned port = 0;
    bool operator==(const ServerAddress &) const = default;
};
// "host", "host:port", or "[IPv6 address]:port".
QString addressText(const ServerAddress &server);

// Where a connection goes. The host, user and password mean nothing to the embedded server
// (it runs without grant tables) but are kept and passed on, so a shared server can use them.
struct ConnectionParams
{
    QString host;
    QString user;
    QString password;
    QString database;
    bool remote = false; // a MariaDB/MySQL server over TCP instead of the embedded one
    unsigned port = 0;
    // Further servers holding the same catalogue (the nodes of a cluster), after host and port
    // in the order they are tried: at start when the ones before do not answer, and when the
    // connection to the one in use is lost.
    QList<ServerAddress> otherServers;
};

// Every server of the parameters, host and port first; empty for the embedded server.
QList<ServerAddress> serverList(const ConnectionParams &params);

// The catalogue's place from the [MySQL] hostname text: the embedded server when it is empty
// or "localhost" (any letter case), otherwise one server over TCP at "host" or "host:port" (an
// IPv6 address in brackets: "[::1]:3306"), or several such servers separated by commas, in the
// order they are to be tried. Sets host, port, remote and otherServers; throws Error for a
// port that is not a number from 1 to 65535 and for "localhost" among several servers.
void applyHostText(ConnectionParams &params, const QString &hostText);
// The hostname text that applyHostText reads back into the same place.
QString hostText(const ConnectionParams &params);

// The process's one embedded server. Create the object in main(); the server itself starts on
// the first ensureStarted() and is shut down when the object is destroyed.
class EmbeddedServer
{
public:
    EmbeddedServer();
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer &) = delete;
    EmbeddedServer &operator=(const EmbeddedServer &) = delete;

    // Starts the server with its data in dataDir, which is created when missing. The folder is
    // locked for this process first, so a second copy of the program gets a plain answer.
    // Starting again with the same folder does nothing; another folder is an error.
    static void ensureStarted(const QString &dataDir);
    static bool isStarted();
    static QString dataDir();
    // The data folder to start the server in when a connection first needs it: a catalogue on
    // a shared server never starts (nor locks) the embedded one.
    static void setPlannedDataDir(const QString &dataDir);
};

class Result;

// A failed call's server message and error number, before it becomes an exception.
struct DbErrorInfo
{
    QString message;
    unsigned code = 0;
};
// The error numbers that mean the connection itself was lost (server restarted or gone, network
// down, an encrypted connection cut), not that the statement was wrong.
bool isConnectionLost(unsigned code);
// The error numbers of a node that has left its cluster while the connection stays open (it
// refuses every statement until it joins again). With several servers, the next one is taken.
bool isNodeOutOfCluster(unsigned code);
// A deadlock (on a Galera cluster also a write refused by certification, since another node
// changed the same row at the same moment) or a lock wait timeout: the statement had no effect
// and may be sent again.
bool isTransientConflict(unsigned code);

// A server's limit on the size of one write, and the server setting that sets it.
struct WriteLimit
{
    qint64 bytes = 0;
    QString setting; // "max_allowed_packet" or "wsrep_max_ws_size"
};
// A size in megabytes with one decimal, as the messages give it.
QString megabytes(qint64 bytes);

// The file in the data folder that stands while the embedded server runs, holding the folder's
// absolute path; after a crash it is still there.
QString runningMarker(const QString &dataDir);
// Refuses, with a message that says where to start the program, a data folder that a crashed
// run used under another path (the folder was moved or copied before the server recovered it).
void checkNotMovedSinceACrash(const QString &dataDir);
// Removes the server's recovery files from a folder whose first start was cut short before any
// database existed, so the next start makes them whole.
void discardUnfinishedFirstStart(const QString &dataDir);

// Takes the data folder for this process. A folder that another running program holds is
// refused with a plain message; so is one that cannot be written.
std::unique_ptr<QLockFile> lockDataFolder(const QString &dataDir);

// One connection to the catalogue database; closed when destroyed.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const ConnectionParams &params() const { return m_params; }
    void setParams(const ConnectionParams &params);

    // Opens the connection with the current parameters (an empty database name connects to the
    // server alone). Throws DbError; on failure the connection stays closed. A shared server is
    // reached through MariaDB's client library, with TLS whenever the server offers it. Of
    // several servers, the first that answers and, when it is a node of a Galera cluster, is
    // synced with it (wsrep_local_state_comment "Synced", wsrep_ready ON) is taken.
    void connect();
    void close();
    bool isConnected() const { return m_mysql != nullptr; }

    // The server's database names, connecting to the server alone for the question when needed.
    QStringList databaseNames();
    // The server compares database names without regard to case (lower_case_table_names != 0).
    bool namesIgnoreCase();

    // A statement without parameters and result. Also forgets the prepared statements kept
    // for reuse, since such a statement may change the database in use.
    void execute(const QString &sql);
    // A statement with named parameters (":name"), bound through a prepared statement. Returns
    // the number of affected rows.
    quint64 execute(const QString &sql, const QVariantMap &params);
    // A statement with positional parameters ("?"). The last few statements stay prepared and
    // are reused when the same text comes again (a post of many rows prepares once).
    quint64 executeBound(const QString &sql, const QVariantList &values);
    // A query read whole into memory.
    Result query(const QString &sql);

    quint64 lastInsertId() const { return m_lastInsertId; }
    // Rows changed by the last plain execute().
    quint64 affectedRows() const { return m_affectedRows; }

    // A value written as an SQL literal: a quoted, escaped string, a decimal number or NULL.
    QByteArray literal(const QVariant &value) const;
    // An identifier between backticks, with backticks inside it doubled.
    static QString quoteIdentifier(const QString &name);

    st_mysql *handle() const { return m_mysql; }
    // The C API of the library behind this connection; every call on handle() and on the
    // results it gives goes through it.
    const ClientApi &api() const { return *m_api; }
    // The largest statement the server takes (its max_allowed_packet), read on connecting.
    quint64 maxPacket() const { return m_maxPacket; }
    // The largest write a Galera cluster replicates (wsrep_max_ws_size); 0 on other servers.
    quint64 maxWriteSet() const { return m_maxWriteSet; }
    // The server is a node of a Galera cluster (wsrep_on).
    bool isClusterNode() const { return m_maxWriteSet != 0; }
    // The limit a write would pass: a statement of statementBytes (max_allowed_packet), or,
    // on a cluster node, changes of writeSetBytes to replicate (wsrep_max_ws_size; a row that
    // is replaced counts with its old and its new values). Nothing when it fits.
    std::optional<WriteLimit> exceededLimit(qint64 statementBytes, qint64 writeSetBytes) const;
    // The server in use (or last used), of serverList(params()).
    ServerAddress currentServer() const { return serverList(m_params).value(m_serverIndex); }
    // Called after the connection, lost, was opened again on another server of the list.
    std::function<void(const ServerAddress &lost, const ServerAddress &now)> onServerChanged;
    // What a caller learnt of the session now open (the server's number for it, a lock taken in
    // it), under a key of its own, so that it is asked once per session. Each opening of the
    // connection, a reconnection after a loss included, starts a new session on the server that
    // holds none of it: all is forgotten then.
    QVariant sessionValue(const QString &key) const { return m_sessionValues.value(key); }
    void setSessionValue(const QString &key, const QVariant &value) { m_sessionValues.insert(key, value); }
    // The TLS cipher of the connection; empty when it is not encrypted.
    QString tlsCipher() const;
    // Throws the connection's last error as DbError.
    [[noreturn]] void raise(const QString &statement = {}) const;

private:
    // Refuses a statement that writes when the embedded server's data folder lacks room for it
    // (the server would wait for space on this thread, with no word to the user).
    void requireRoom(const QString &sql, qint64 bytes) const;

    struct Prepared
    {
        QByteArray sql;
        st_mysql_stmt *stmt = nullptr;
    };
    // The prepared statement for this text, taken from the kept ones or prepared now; it is
    // first in m_prepared afterwards.
    st_mysql_stmt *prepared(const QByteArray &sql, const QString &statement);
    void forgetPrepared(st_mysql_stmt *stmt);
    void forgetAllPrepared();
    // Refuses a statement of this many bytes when the server would not take it.
    void requirePacket(qint64 bytes, const QString &sql) const;
    // Whether a statement that failed with this error is sent once more: on a connection lost,
    // or on a node gone from its cluster while other servers are listed, after reconnecting
    // (true when it only reads; a write throws a plain message that says whether the
    // connection is back and that nothing was saved); a read after a transient conflict. False
    // when the error is the statement's own.
    bool recoverFrom(const DbErrorInfo &failure, const QString &sql, int attempt);
    // After a failure that lost the connection: one reconnect attempt (to the next server of the
    // list that answers), then true when the statement may simply be sent again; otherwise
    // throws, as recoverFrom says.
    bool recoverConnection(const DbErrorInfo &failure, const QString &sql);
    // Throws unless the connection is open; one that was lost is opened again first.
    void requireConnected(const QString &sql);
    // Opens the first server, from the list's position `first` on (wrapping round), that
    // answers and is fit to work with.
    void connectFrom(int first);
    // Opens one server; `requireSynced`: a cluster node that is not synced is refused.
    void connectTo(const ServerAddress &server, bool requireSynced);

    ConnectionParams m_params;
    const ClientApi *m_api;
    st_mysql *m_mysql = nullptr;
    int m_serverIndex = 0;
    quint64 m_maxPacket = 0;
    quint64 m_maxWriteSet = 0;
    bool m_lost = false; // the connection broke and the reconnect failed: the next use tries again
    quint64 m_lastInsertId = 0;
    quint64 m_affectedRows = 0;
    std::vector<Prepared> m_prepared; // most recently used first
    QVariantMap m_sessionValues;
};

// Named parameters (":name", outside quotes and comments) turned into "?" placeholders.
struct ParsedStatement
{
    QString sql;          // with "?" in place of each parameter
    QStringList names;    // the parameter of each "?", in order
    QList<qsizetype> positions; // where each "?" stands in sql
};
ParsedStatement parseNamedParameters(const QString &sql);

// The statements of an SQL script, without comments and blank statements; semicolons inside
// quotes and comments do not split.
QStringList splitScript(const QString &script);

// The rows of a query, read into memory at once; owns the C API's result.
class Result
{
public:
    Result() = default;
    Result(st_mysql_res *res, const ClientApi &api);
    ~Result();
    Result(Result &&other) noexcept;
    Result &operator=(Result &&other) noexcept;
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    int columnCount() const { return m_columns; }
    QString columnName(int column) const;
    int columnIndex(const QString &name) const; // -1 when absent; case-insensitive
    quint64 rowCount() const;

    // Moves to the next row; false after the last one.
    bool next();
    bool isNull(int column) const;
    QVariant value(int column) const;
    QString text(int column) const;
    qint64 integer(int column) const;
    QByteArray bytes(int column) const;

    st_mysql_res *handle() const { return m_res; }

    const ClientApi &api() const { return *m_api; }

private:
    st_mysql_res *m_res = nullptr;
    const ClientApi *m_api = nullptr;
    int m_columns = 0;
    char **m_row = nullptr;
    unsigned long *m_lengths = nullptr;
};

} // namespace store
