/*
 * Builds and runs a three-node Galera cluster of local mariadbd processes for the tests, and gives
 * clients its addresses and an administrator's channel to each node. The constructor picks four
 * ports per node, writes every node's option file, initialises only the first node's data, starts
 * it as a new cluster and then each other node in turn, waiting until each reports Synced.
 * instance() keeps one cluster per process in a function-local static, tried at most once; a
 * failure is kept as text. Node processes run under the account nodeAccount() chooses and are
 * stopped in reverse order when the cluster is destroyed.
 */
#include "GaleraCluster.h"

#include "PrivateServer.h"
#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <stdexcept>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testenv {
namespace {

// Checked by instance() before anything starts, and written into every node's wsrep-provider
// option.
constexpr const char *kProvider = "/usr/lib/galera/libgalera_smm.so";

// The account the nodes run as: `mysql` when the tests run as root, else the tests' own.
struct Account
{
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Called both when the cluster is built and at each launch, so running as root without a mysql
// account throws at either point.
Account nodeAccount()
{
    Account account;
    if (geteuid() != 0)
        return account;
    const passwd *mysql = getpwnam("mysql");
    if (!mysql)
        throw std::runtime_error("the tests run as root and there is no account `mysql` for the cluster's nodes");
    account.switchUser = true;
    account.uid = mysql->pw_uid;
    account.gid = mysql->pw_gid;
    return account;
}

// The node's processes run under the account from their start, and end with the test program
// (a parent-death signal set after the switch stays set).
void runAs(QProcess &process, const Account &account)
{
    // Runs in the forked child before exec: supplementary groups are cleared and the group set
    // before setuid, since a process that is no longer root cannot change its group. If any switch
    // fails the child exits with 126 and mariadbd never runs.
    process.setChildProcessModifier([account] {
        if (account.switchUser) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
                ::_exit(126);
        }
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}

void giveTo(const QString &path, const Account &account)
{
    // Hands the whole tree over by numeric uid:gid; run() throws if chown fails. Nothing is done
    // when the tests are not root.
    if (account.switchUser)
        run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(account.uid).arg(account.gid), path});
}

std::unique_ptr<GaleraCluster> &sharedCluster()
{
    static std::unique_ptr<GaleraCluster> cluster;
    return cluster;
}

QString &sharedFailure()
{
    static QString failure;
    return failure;
}

} // namespace

GaleraCluster *GaleraCluster::instance()
{
    // Set before the attempt, so a cluster that failed to start is not retried; later calls get
    // nullptr and the kept reason.
    static bool tried = false;
    if (!tried) {
        tried = true;
        try {
            if (!QFile::exists(QString::fromLatin1(kProvider)))
                throw std::runtime_error(std::string("the Galera library is not installed (") + kProvider
                                         + ", Debian package galera-4)");
            sharedCluster() = std::make_unique<GaleraCluster>();
            // atServerEnd is given a callback that destroys the cluster, whose destructor stops
            // every node.
            atServerEnd([] { sharedCluster().reset(); });
        } catch (const std::exception &e) {
            sharedFailure() = QString::fromUtf8(e.what());
        }
    }
    return sharedCluster().get();
}

QString GaleraCluster::unavailableReason() { return sharedFailure(); }

GaleraCluster::GaleraCluster() : m_dir(QDir::tempPath() + QStringLiteral("/talvira-cluster-XXXXXX"))
{
    const Account account = nodeAccount();
    // The nodes' account must reach their folders.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    for (int i = 0; i < kNodes; ++i) {
        Node &node = m_nodes[size_t(i)];
        node.dir = m_dir.filePath(QStringLiteral("node%1").arg(i + 1));
        QDir().mkpath(node.dir + QStringLiteral("/data"));
        // Four ports per node, all from freePort; each is only known to be free at the moment it
        // is picked.
        node.port = freePort();
        node.groupPort = freePort();
        node.istPort = freePort();
        node.sstPort = freePort();
    }
    // Configs are written only after every node's ports are known, since each lists all nodes'
    // group ports as peers.
    for (int i = 0; i < kNodes; ++i)
        writeConfig(i);
    giveTo(m_dir.path(), account);

    // The first node's data is made here; the others take theirs from it when they join.
    QProcess install;
    runAs(install, account);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--defaults-file=") + m_nodes[0].dir + QStringLiteral("/my.cnf"),
                   QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")});
    // A two-minute limit; a timeout, a crash or a non-zero exit throws with the tool's merged
    // output.
    if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        throw std::runtime_error(("mariadb-install-db failed: " + QString::fromUtf8(install.readAll())).toStdString());

    launch(0, true);
    waitSynced(0);
    // The account is created on the first node only, before the others join and take its state.
    admin(0, QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'; GRANT ALL ON `cat%`.* TO '%1'@'%'; "
                            "GRANT ALL ON `talvira\\_new\\_%`.* TO '%1'@'%';")
                 .arg(PrivateServer::user(), PrivateServer::password()));
    for (int i = 1; i < kNodes; ++i) {
        launch(i, false);
        waitSynced(i);
    }
}

GaleraCluster::~GaleraCluster()
{
    // Stops the last-started node first, so node 0 leaves last.
    for (int i = kNodes - 1; i >= 0; --i)
        stop(i);
}

void GaleraCluster::writeConfig(int node) const
{
    const Node &n = m_nodes[size_t(node)];
    QStringList peers;
    for (const Node &other : m_nodes)
        peers << QStringLiteral("127.0.0.1:%1").arg(other.groupPort);
    // Read by the node and by its state transfer scripts alike: the machine's own option files
    // stay out of both.
    const QString config = QStringLiteral(
                               "[mysqld]\n"
                               "datadir=%1/data\n"
                               "socket=%1/sock\n"
                               "pid-file=%1/pid\n"
                               "log-error=%1/error.log\n"
                               "port=%2\n"
                               "bind-address=127.0.0.1\n"
                               "skip-name-resolve\n"
                               "innodb-buffer-pool-size=32M\n"
                               "innodb-log-file-size=16M\n"
                               "innodb-flush-log-at-trx-commit=0\n"
                               "max-allowed-packet=64M\n"
                               "binlog-format=ROW\n"
                               "default-storage-engine=InnoDB\n"
                               "innodb-autoinc-lock-mode=2\n"
                               "wsrep-on=ON\n"
                               "wsrep-provider=%3\n"
                               "wsrep-cluster-name=talvira_test\n"
                               "wsrep-cluster-address=gcomm://%4\n"
                               "wsrep-node-name=node%5\n"
                               "wsrep-node-address=127.0.0.1:%6\n"
                               "wsrep-sst-method=rsync\n"
                               "wsrep-sst-receive-address=127.0.0.1:%7\n"
                               "wsrep-provider-options=\"gmcast.listen_addr=tcp://127.0.0.1:%6;ist.recv_addr=127.0.0.1:%8;"
                               "gcache.size=32M\"\n")
                               .arg(n.dir)
                               .arg(n.port)
                               .arg(QString::fromLatin1(kProvider), peers.join(QLatin1Char(',')))
                               .arg(node + 1)
                               .arg(n.groupPort)
                               .arg(n.sstPort)
                               .arg(n.istPort);
    // The text above is filled by chained arg() calls, each replacing every copy of the lowest
    // marker left: groupPort fills both %6, and sstPort must come before istPort to land in %7.
    QFile file(n.dir + QStringLiteral("/my.cnf"));
    // An open failure and a short write both throw.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) != config.toUtf8().size())
        throw std::runtime_error("cannot write a node's configuration");
    file.close();
    // The server ignores an option file that others may write.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void GaleraCluster::launch(int node, bool newCluster)
{
    Node &n = m_nodes[size_t(node)];
    // Removing the old log makes errorLog() show only this run's messages.
    QFile::remove(n.dir + QStringLiteral("/error.log"));
    n.process = std::make_unique<QProcess>();
    // The node's stderr goes straight to the test program's stderr.
    n.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runAs(*n.process, nodeAccount());
    QStringList args{QStringLiteral("--defaults-file=") + n.dir + QStringLiteral("/my.cnf")};
    // Only the first node gets --wsrep-new-cluster; the others join through the peer list in their
    // option file.
    if (newCluster)
        args << QStringLiteral("--wsrep-new-cluster");
    n.process->start(QStringLiteral("/usr/sbin/mariadbd"), args);
    if (!n.process->waitForStarted())
        throw std::runtime_error("cannot start mariadbd");
}

void GaleraCluster::waitSynced(int node)
{
    Node &n = m_nodes[size_t(node)];
    // A node that joins takes the others' state by rsync first: seconds, not minutes.
    const QDeadlineTimer deadline(180000);
    while (!deadline.hasExpired()) {
        // A node that exits makes this throw at once with the end of its log, instead of waiting
        // out the deadline.
        if (n.process->state() != QProcess::Running)
            throw std::runtime_error(("node " + QString::number(node + 1) + " stopped: " + errorLog(node)).toStdString());
        try {
            if (status(node, QStringLiteral("wsrep_local_state_comment")) == QLatin1String("Synced"))
                return;
        } catch (const std::runtime_error &) {
        }
        QThread::msleep(100);
    }
    throw std::runtime_error(("node " + QString::number(node + 1) + " did not join the cluster: " + errorLog(node))
                                 .toStdString());
}

bool GaleraCluster::isRunning(int node) const
{
    const Node &n = m_nodes[size_t(node)];
    return n.process && n.process->state() == QProcess::Running;
}

void GaleraCluster::stop(int node)
{
    Node &n = m_nodes[size_t(node)];
    // A node never launched, or already stopped or killed, has no process, and the call does
    // nothing.
    if (!n.process)
        return;
    if (n.process->state() == QProcess::Running) {
        // SIGTERM first with up to a minute to finish, then SIGKILL with ten more seconds.
        n.process->terminate();
        if (!n.process->waitForFinished(60000)) {
            n.process->kill();
            n.process->waitForFinished(10000);
        }
    }
    n.process.reset();
}

void GaleraCluster::kill(int node)
{
    Node &n = m_nodes[size_t(node)];
    if (!n.process)
        return;
    // SIGKILL straight away, without the clean shutdown stop() attempts.
    n.process->kill();
    n.process->waitForFinished(10000);
    n.process.reset();
}

void GaleraCluster::start(int node)
{
    // A running node is left as it is; otherwise the node joins the existing cluster and this
    // waits until it is Synced.
    if (isRunning(node))
        return;
    launch(node, false);
    waitSynced(node);
}

void GaleraCluster::require(std::initializer_list<int> running, std::initializer_list<int> stopped)
{
    // All starts run before any stop, each start waiting until its node is synced.
    for (int node : running)
        start(node);
    for (int node : stopped)
        stop(node);
}

QString GaleraCluster::address(int node) const { return QStringLiteral("127.0.0.1:%1").arg(port(node)); }

QString GaleraCluster::hostText(std::initializer_list<int> order) const
{
    QStringList list;
    for (int node : order)
        list << address(node);
    return list.join(QStringLiteral(", "));
}

store::ConnectionParams GaleraCluster::params(std::initializer_list<int> order, const QString &database) const
{
    store::ConnectionParams p;
    // The host list is taken by store::applyHostText from the same text hostText() makes.
    store::applyHostText(p, hostText(order));
    p.user = PrivateServer::user();
    p.password = PrivateServer::password();
    p.database = database;
    return p;
}

QString GaleraCluster::admin(int node, const QString &sql) const
{
    // --no-defaults keeps the machine's option files out, and batch mode without column names
    // prints each row as tab-separated values. The SQL goes in on stdin with a one-minute limit;
    // run() throws on a non-zero exit.
    return run(QStringLiteral("mariadb"),
               {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(node),
                QStringLiteral("--user=root"), QStringLiteral("--batch"), QStringLiteral("--skip-column-names")},
               sql.toUtf8(), 60000);
}

QString GaleraCluster::status(int node, const QString &name) const
{
    // Both queries run, so a name that is either a status or a variable yields a row; with
    // neither, the result is empty.
    const QString row = admin(node, QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'; SHOW GLOBAL VARIABLES LIKE '%1'").arg(name));
    // Takes the text after the first tab up to the end of that line:
    // "wsrep_local_state_comment\tSynced\n" gives "Synced". If both queries match, the first row's
    // value is used.
    return row.section(QLatin1Char('\t'), 1, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QString GaleraCluster::errorLog(int node) const
{
    QFile log(m_nodes[size_t(node)].dir + QStringLiteral("/error.log"));
    // Only the last 4000 bytes, used in exception messages; empty when the log cannot be opened.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
}

} // namespace testenv
