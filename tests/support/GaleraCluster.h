#pragma once

#include "store/Connection.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <memory>

namespace testenv {

// A MariaDB Galera cluster of the tests' own: three nodes on 127.0.0.1, each with its data in a
// temporary folder and ports of its own (clients, group communication, incremental and full
// state transfer by rsync), shut down when the object goes. The nodes run as the `mysql`
// account when the tests run as root (rsync's state transfer refuses root). Like the private
// server, it has the account "archivist" for the catalogues "cat...".
class GaleraCluster
{
public:
    static constexpr int kNodes = 3;

    // Starts the first node as a new cluster and the two others joining it; throws
    // std::runtime_error when a node does not start or join.
    GaleraCluster();
    ~GaleraCluster();
    GaleraCluster(const GaleraCluster &) = delete;
    GaleraCluster &operator=(const GaleraCluster &) = delete;

    // The process's one cluster, started on first use (about half a minute); nullptr when it
    // cannot start on this machine, with the reason in unavailableReason().
    static GaleraCluster *instance();
    static QString unavailableReason();

    // Nodes are numbered 0, 1, 2.
    unsigned port(int node) const { return m_nodes[size_t(node)].port; }
    bool isRunning(int node) const;
    // The node's clean shutdown: it leaves the cluster, which goes on with the others.
    void stop(int node);
    // The node's end without a word to the others, as in a crash or a power cut.
    void kill(int node);
    // Starts a stopped node; it joins the others and takes their state. Returns when synced.
    void start(int node);
    // Starts the stopped nodes among these, stops the running ones among those.
    void require(std::initializer_list<int> running, std::initializer_list<int> stopped = {});

    // "127.0.0.1:p" of the node, and the list of the nodes in this order, as a workstation's
    // Vorlan.ini gives it.
    QString address(int node) const;
    QString hostText(std::initializer_list<int> order) const;
    // The parameters of a workstation with that list.
    store::ConnectionParams params(std::initializer_list<int> order, const QString &database = {}) const;
    // The node's socket, for the administrator's own clients.
    QString socket(int node) const { return m_nodes[size_t(node)].dir + QStringLiteral("/sock"); }
    // Runs statements on the node as its administrator (the mariadb client on its socket).
    QString admin(int node, const QString &sql) const;
    // A status or system variable of the node (SHOW STATUS / SHOW VARIABLES).
    QString status(int node, const QString &name) const;

private:
    struct Node
    {
        QString dir;
        unsigned port = 0;
        unsigned groupPort = 0;
        unsigned istPort = 0;
        unsigned sstPort = 0;
        std::unique_ptr<QProcess> process;
    };
    void writeConfig(int node) const;
    void launch(int node, bool newCluster);
    void waitSynced(int node);
    QString errorLog(int node) const;

    QTemporaryDir m_dir;
    std::array<Node, kNodes> m_nodes;
};

} // namespace testenv
