/*
 * Runs a throwaway MariaDB server in a temporary folder: mariadb-install-db creates its data
 * directory, mariadbd starts on a Unix socket only with Aria as the default engine, and the
 * constructor pings until the server answers. Clients run against the same socket, and the CPU
 * time of the server, of this process and of its waited-for children can be read to compare costs.
 * The destructor stops the server.
 */
#include "PrivateServer.h"

#include "store/Error.h"

#include <QFile>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

namespace benchenv {
namespace {

// Waits without a time limit; a failure to start, a crash or a nonzero exit code throws with the
// program's standard error.
void run(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.start(program, arguments);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw Error(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError()));
}

} // namespace

PrivateServer::PrivateServer()
{
    // An invalid temporary folder stops everything before any process starts.
    if (!m_dir.isValid())
        throw Error(QStringLiteral("no temporary folder for the private server"));
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QProcess install;
    run(install, QStringLiteral("mariadb-install-db"),
        {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data, QStringLiteral("--user=root"),
         QStringLiteral("--skip-test-db"), QStringLiteral("--auth-root-authentication-method=normal")});

    // The server's standard error goes to the log named in the error thrown below.
    m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    m_server.start(QStringLiteral("/usr/sbin/mariadbd"),
                   {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data,
                    QStringLiteral("--socket=") + socket(), QStringLiteral("--skip-networking"),
                    QStringLiteral("--user=root"), QStringLiteral("--skip-grant-tables"),
                    QStringLiteral("--skip-innodb"), QStringLiteral("--default-storage-engine=Aria"),
                    QStringLiteral("--max-allowed-packet=32M"), QStringLiteral("--aria-pagecache-buffer-size=32M"),
                    QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("server.pid"))});
    if (!m_server.waitForStarted(-1))
        throw Error(QStringLiteral("mariadbd does not start"));
    // Pings about every 100 ms for up to 301 tries, giving up early if mariadbd has already
    // exited.
    for (int tries = 0;; ++tries) {
        QProcess ping;
        ping.start(QStringLiteral("mariadb-admin"), {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(),
                                                      QStringLiteral("ping")});
        if (ping.waitForFinished(-1) && ping.exitCode() == 0)
            break;
        if (tries > 300 || m_server.state() != QProcess::Running)
            throw Error(QStringLiteral("mariadbd does not answer; see ") + m_dir.filePath(QStringLiteral("server.log")));
        QThread::msleep(100);
    }
}

PrivateServer::~PrivateServer()
{
    m_server.terminate(); // SIGTERM: the server shuts down cleanly
    // Allows up to 60 s for the shutdown before killing; the last wait then collects the process.
    if (!m_server.waitForFinished(60000))
        m_server.kill();
    m_server.waitForFinished(-1);
}

double PrivateServer::serverCpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m_server.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read the server's processor time"));
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QByteArray line = stat.readAll();
    // Skipping ") " puts the state field, the third of the line, at index 0, so indexes 11 and 12
    // are the 14th and 15th fields, utime and stime.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Those times are counted in clock ticks, so they are divided by the ticks per second.
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks; // utime, stime
}

namespace {

// User plus system time, in seconds.
double secondsOf(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage);
}

// Counts only children that have ended and been waited for, such as the programs started through
// run.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return secondsOf(usage);
}

QString PrivateServer::socket() const { return m_dir.filePath(QStringLiteral("server.sock")); }

// An empty input or output path leaves that stream without a file.
void PrivateServer::runClient(const QString &program, const QStringList &arguments, const QString &input,
                              const QString &output) const
{
    QProcess client;
    if (!input.isEmpty())
        client.setStandardInputFile(input);
    if (!output.isEmpty())
        client.setStandardOutputFile(output);
    run(client, program, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket()} + arguments);
}

} // namespace benchenv
