/*
 * Runs a private mariadbd for the tests in a temporary folder, with helpers for free ports, child
 * programs and workstation setup. The constructor initialises the data, makes a self-signed
 * certificate when TLS is asked for, starts the server on a fresh port with retries, and creates
 * the application's account through admin(). start() and stop() can be called again on the same
 * data; instance() keeps one server built with default options for the process. run() starts the
 * external programs here and turns any failure into std::runtime_error.
 */
#include "PrivateServer.h"

#include "TestEnv.h"

#include "store/Catalogue.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <arpa/inet.h>
#include <csignal>
#include <sys/prctl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testenv {

unsigned freePort()
{
    // Binding port 0 on loopback makes the kernel pick a free port, read back by getsockname; the
    // socket is closed before returning, so the port is only known to be free at that moment.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw std::runtime_error("no free TCP port");
    return ntohs(address.sin_port);
}

QString run(const QString &program, const QStringList &args, const QByteArray &input, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted())
        throw std::runtime_error(("cannot start " + program).toStdString());
    // The input is written whole and the write channel closed, so the program sees end of input;
    // with no input it sees end of input at once.
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    // After the wait, the exit status and code decide success; the output is stdout and stderr
    // merged.
    p.waitForFinished(timeoutMs);
    const QString output = QString::fromUtf8(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + " failed: " + output).toStdString());
    return output;
}

namespace {

// The server refuses to run as root unless told which account to run as.
QStringList userArgs()
{
    return geteuid() == 0 ? QStringList{QStringLiteral("--user=root")} : QStringList{};
}

} // namespace

PrivateServer::PrivateServer(const Options &options)
    : m_options(options), m_dir(QDir::tempPath() + QStringLiteral("/talvira-server-XXXXXX"))
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    run(QStringLiteral("mariadb-install-db"),
        QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                    QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
                    QStringLiteral("--skip-name-resolve"), QStringLiteral("--innodb-log-file-size=16M")}
            + userArgs());
    if (m_options.tls) {
        run(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
             QStringLiteral("-out"), m_dir.filePath(QStringLiteral("cert.pem"))});
    }
    // Another test program may be handed the same free port and bind it first: the server then
    // stops at once, and a new port is tried.
    for (int attempt = 1;; ++attempt) {
        // Each attempt takes a new port; the data folder stays the same.
        m_port = freePort();
        try {
            start();
            break;
        } catch (const std::runtime_error &) {
            // Only a start that failed with the server not running is retried, up to five
            // attempts; a server that is running means the failure lay elsewhere, and the error
            // propagates.
            if (attempt == 5 || isRunning())
                throw;
        }
    }
    // The password holds Cyrillic letters, a space and an ampersand: the mariadb client sends
    // UTF-8, as today's administration tools do.
    // Its rights are those the README asks an administrator to give: the catalogues, and the
    // scratch databases in which a new catalogue is made.
    admin(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'; GRANT ALL ON `cat%`.* TO '%1'@'%'; "
                         "GRANT ALL ON `talvira\\_new\\_%`.* TO '%1'@'%';")
              .arg(user(), password()));
}

PrivateServer::~PrivateServer() { stop(); }

PrivateServer &PrivateServer::instance()
{
    // Built with default Options on first call and destroyed through the callback given to
    // atServerEnd.
    static std::unique_ptr<PrivateServer> server;
    if (!server) {
        server = std::make_unique<PrivateServer>();
        atServerEnd([] { server.reset(); });
    }
    return *server;
}

void PrivateServer::start()
{
    // Does nothing on a running server, so a test can call it after stop() to restart on the same
    // data and port.
    if (isRunning())
        return;
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QStringList args = {QStringLiteral("--no-defaults"),
                        QStringLiteral("--datadir=") + data,
                        QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")),
                        QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("pid")),
                        QStringLiteral("--log-error=") + m_dir.filePath(QStringLiteral("error.log")),
                        QStringLiteral("--port=%1").arg(m_port),
                        QStringLiteral("--bind-address=127.0.0.1"),
                        QStringLiteral("--skip-name-resolve"),
                        QStringLiteral("--innodb-buffer-pool-size=64M"),
                        QStringLiteral("--innodb-log-file-size=16M"),
                        QStringLiteral("--max-allowed-packet=") + m_options.maxAllowedPacket};
    // The options' own arguments follow the fixed ones, with the root account's --user appended
    // last.
    args << m_options.serverArguments;
    if (m_options.tls)
        args << QStringLiteral("--ssl-cert=") + m_dir.filePath(QStringLiteral("cert.pem"))
             << QStringLiteral("--ssl-key=") + m_dir.filePath(QStringLiteral("key.pem"));
    // Removing the old log makes errorLog() show only this start's messages.
    QFile::remove(m_dir.filePath(QStringLiteral("error.log")));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test program that dies (a crash, a debugger's kill) takes its server along.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process->start(QStringLiteral("/usr/sbin/mariadbd"), args + userArgs());
    if (!m_process->waitForStarted())
        throw std::runtime_error("cannot start mariadbd");
    // Ready means the mariadb client gets an answer to SELECT 1 over the socket, tried every 100
    // ms for a minute; a server that exits meanwhile throws with its log, which the constructor's
    // retry loop relies on.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            throw std::runtime_error(("mariadbd stopped: " + errorLog()).toStdString());
        try {
            admin(QStringLiteral("SELECT 1"));
            return;
        } catch (const std::runtime_error &) {
            QThread::msleep(100);
        }
    }
    throw std::runtime_error(("mariadbd did not become ready: " + errorLog()).toStdString());
}

void PrivateServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        m_process->terminate(); // the server's own clean shutdown
        // Up to a minute for the clean shutdown, then SIGKILL and ten more seconds; the process
        // object is dropped either way.
        if (!m_process->waitForFinished(60000)) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
    }
    m_process.reset();
}

QString PrivateServer::socket() const { return m_dir.filePath(QStringLiteral("sock")); }

double PrivateServer::cpuSeconds() const
{
    // With no process the path names pid 0, which cannot be opened, so the call throws.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process ? m_process->processId() : 0));
    if (!stat.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the server's processor time");
    // The fields after the command name, which stands in parentheses and may hold blanks.
    const QByteArray line = stat.readAll();
    // Splitting after ") " puts the state, field 3, at index 0, so indices 11 and 12 are fields 14
    // and 15, counted in clock ticks: 300 ticks at 100 per second give 3.0 s.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK)); // utime, stime
}

bool PrivateServer::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

store::ConnectionParams PrivateServer::params(const QString &database) const
{
    store::ConnectionParams p;
    // The TCP address only; the database is left empty unless one is given.
    store::applyHostText(p, QStringLiteral("127.0.0.1:%1").arg(m_port));
    p.user = user();
    p.password = password();
    p.database = database;
    return p;
}

QString PrivateServer::admin(const QString &sql) const
{
    // As root over the socket, with a 30-second limit; throws through run() on a non-zero exit.
    return run(QStringLiteral("mariadb"),
               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")),
                QStringLiteral("--user=root"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names")},
               sql.toUtf8(), 30000);
}

QString PrivateServer::errorLog() const
{
    QFile log(m_dir.filePath(QStringLiteral("error.log")));
    // The whole log; empty when it cannot be opened.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString workstationFolder(const QString &folder, const store::ConnectionParams &params)
{
    const QString dir = folder + QLatin1Char('/');
    QDir().mkpath(dir + QStringLiteral("schema"));
    // The workstation folder gets schema/install_db.sql from the program's folder; QFile::copy
    // leaves a file already there in place.
    QFile::copy(programDir() + QStringLiteral("schema/install_db.sql"), dir + QStringLiteral("schema/install_db.sql"));
    QFile ini(dir + QStringLiteral("Vorlan.ini"));
    // The multi-argument arg() fills all four markers in one pass, so a % in the password is not
    // taken for a marker; the CRLF lines are then encoded by cp1251::encode.
    const QByteArray text = cp1251::encode(
        QStringLiteral("[MySQL]\r\nhostname=%1\r\nusername=%2\r\npassword=%3\r\ndatabase=%4\r\n")
            .arg(store::hostText(params), params.user, params.password, params.database));
    // An open failure and a short write both throw.
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate) || ini.write(text) != text.size())
        throw std::runtime_error("cannot write the workstation's Vorlan.ini");
    // Returned with its trailing slash.
    return dir;
}

std::unique_ptr<TDBMod> makeSharedDataModule(const QString &database, PrivateServer &server)
{
    // The catalogue is dropped first, so each call starts from an empty one of that name.
    server.admin(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
    auto db = std::make_unique<TDBMod>(programDir());
    // Connected without a database, since the catalogue is only made by createCatalogue and then
    // connected to.
    db->MyServer.setParams(server.params());
    db->MyServer.connect();
    store::createCatalogue(db->MyServer, database, db->schemaPath());
    connectToCatalogue(*db, database);
    return db;
}

} // namespace testenv
