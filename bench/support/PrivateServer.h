#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace benchenv {

// A stock MariaDB server (Debian's mariadbd) of the benchmark's own: a fresh data folder in a
// temporary directory, reached through a Unix socket only, started with the embedded server's
// storage options so the two compare like for like. Stopped and removed with the object.
class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    QString socket() const;
    // Processor seconds the server process has used so far.
    double serverCpuSeconds() const;
    // Runs a stock client program (mariadb, mariadb-dump, …) against this server with the
    // given arguments, its standard input and output taken from and sent to the given files
    // (empty: none). Throws Error when it fails.
    void runClient(const QString &program, const QStringList &arguments, const QString &input = QString(),
                   const QString &output = QString()) const;

private:
    QTemporaryDir m_dir;
    QProcess m_server;
};

// Processor seconds used so far by this process, and by its children that have ended.
double selfCpuSeconds();
double childrenCpuSeconds();

} // namespace benchenv
