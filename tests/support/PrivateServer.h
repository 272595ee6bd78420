#pragma once

#include "store/Connection.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TDBMod;

namespace testenv {

// A port on 127.0.0.1 the system has just handed out and nobody listens on.
unsigned freePort();
// Runs a program to its end; throws std::runtime_error with its output when it fails.
QString run(const QString &program, const QStringList &args, const QByteArray &input = {}, int timeoutMs = 120000);
// Makes `folder` a workstation's program folder whose Vorlan.ini names these parameters (the
// server list, account and catalogue), with the creation script beside it; returns the folder
// with a trailing "/". A data module made on it starts as the program does.
QString workstationFolder(const QString &folder, const store::ConnectionParams &params);

// A real MariaDB server of the test's own: its data in a temporary folder, listening on
// 127.0.0.1 at a free port and on a private socket, shut down when the object goes. It has one
// account for the catalogue, user "archivist" with a password, allowed everything on databases
// named "cat..." and nothing else, so the tests see what staff on a shared server see.
class PrivateServer
{
public:
    struct Options
    {
        QString maxAllowedPacket = QStringLiteral("64M");
        bool tls = false;
        QStringList serverArguments; // further options of the server, e.g. its storage engine
    };
    explicit PrivateServer(const Options &options);
    PrivateServer() : PrivateServer(Options{}) {}
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // The process's one shared instance, made on first use (the server's first start takes
    // seconds). Its failure to start fails the calling test.
    static PrivateServer &instance();

    void start();
    void stop();
    bool isRunning() const;

    unsigned port() const { return m_port; }
    // The administrator's way in, for the stock client programs (mariadb, mariadb-dump, …).
    QString socket() const;
    // Processor seconds the server process has used so far.
    double cpuSeconds() const;
    static QString user() { return QStringLiteral("archivist"); }
    static QString password() { return QStringLiteral("Пароль-7 &x"); }

    // The parameters a workstation's Vorlan.ini would give.
    store::ConnectionParams params(const QString &database = {}) const;
    // Runs statements as the server's administrator (through the mariadb client on the socket).
    QString admin(const QString &sql) const;
    // The server's error log (what it wrote on this run).
    QString errorLog() const;

private:
    Options m_options;
    QTemporaryDir m_dir;
    unsigned m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

// A data module on a fresh catalogue created through it on the private server (the shared
// instance unless another is given).
std::unique_ptr<TDBMod> makeSharedDataModule(const QString &database, PrivateServer &server = PrivateServer::instance());

} // namespace testenv
