// Workstations on a real three-node Galera cluster of the tests' own: nodes stopped under an
// open card, saves at two nodes at the same moment, a start with the first node down, a
// catalogue unfit for a cluster, writes above the cluster's limit. One cluster serves every test;
// each says which nodes it needs running or stopped, and the tests are ordered so that few
// nodes have to be started again.
#include "CutProxy.h"
#include "GaleraCluster.h"
#include "PrivateServer.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "images/ImageStore.h"
#include "store/Catalogue.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

using store::DatasetState;
using testenv::GaleraCluster;
using testenv::PrivateServer;

namespace {

class Cluster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cluster = GaleraCluster::instance();
        if (!cluster)
            GTEST_SKIP() << "Galera cannot start on this machine, the cluster tests are skipped: "
                         << GaleraCluster::unavailableReason().toStdString();
    }
    void TearDown() override
    {
        card.reset();
        topics.reset();
    }

    int firstRunning() const
    {
        for (int node = 0; node < GaleraCluster::kNodes; ++node)
            if (cluster->isRunning(node))
                return node;
        return 0;
    }

    // A new catalogue made on the first running node, as the server parameters dialog makes it.
    QString makeCatalogue()
    {
        static int counter = 0;
        const QString name = QStringLiteral("cat_cluster_%1").arg(++counter);
        const int node = firstRunning();
        cluster->admin(node, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
        store::Connection maker;
        maker.setParams(cluster->params({node}));
        maker.connect();
        store::createCatalogue(maker, name, testenv::programDir() + QStringLiteral("schema/install_db.sql"));
        return name;
    }

    // A workstation whose Vorlan.ini lists the nodes in this order, on the catalogue.
    std::unique_ptr<TDBMod> workstation(std::initializer_list<int> order, const QString &database)
    {
        auto db = std::make_unique<TDBMod>(testenv::programDir());
        db->MyServer.setParams(cluster->params(order));
        testenv::connectToCatalogue(*db, database);
        db->myDocs.setSortField(QStringLiteral("id"));
        db->myDocs.open();
        return db;
    }

    static int addDocument(TDBMod &db, const QString &caption)
    {
        db.MyServer.executeBound(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, caption, media_type, "
                                                "side, date_func) VALUES ('Р-1', '2', '3', 4, ?, 3, 1, 'N')"),
                                 {caption});
        const int id = int(db.MyServer.lastInsertId());
        db.myDocs.refresh();
        EXPECT_TRUE(db.myDocs.locate(QStringLiteral("id"), id));
        return id;
    }

    // What the node holds, read once it has applied every write committed before.
    QString onNode(int node, const QString &database, const QString &select)
    {
        return cluster->admin(node, QStringLiteral("SET SESSION wsrep_sync_wait = 1; USE `%1`; %2").arg(database, select))
            .trimmed();
    }

    // The document card over the workstation's current document.
    void openCard(TDBMod &db)
    {
        topics = std::make_unique<TTopicFrm>();
        topics->setDataModule(db);
        card = std::make_unique<TUnitFrm>();
        card->setDataModule(db);
        card->setTopicChooser(topics.get());
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    }
    // Presses the card's OK; returns the message the card showed, empty when none.
    QString pressOk()
    {
        dialogs.clear();
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        const QList<ScriptedDialogs::Call> shown = dialogs.messages();
        return shown.isEmpty() ? QString() : shown.last().text;
    }

    GaleraCluster *cluster = nullptr;
    ScriptedDialogs dialogs;
    std::unique_ptr<TTopicFrm> topics;
    std::unique_ptr<TUnitFrm> card;
};

// The conflict message of the card: the save refused, the edits kept.
void expectConflictKept(const QString &message)
{
    EXPECT_TRUE(message.contains(QStringLiteral("изменена на другом рабочем месте"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("не сохранены"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Deadlock"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Lock wait"))) << message.toStdString();
}

// A JPEG file of noise, which no encoder makes much smaller than its pixels.
QString noiseJpeg(const QString &path, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(side);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    EXPECT_TRUE(image.save(path, "JPEG", 95));
    return path;
}

} // namespace

TEST_F(Cluster, SavesAtTwoNodesAtOnceEndWithOneSavedAndTheOtherToldOfTheConflict)
{
    cluster->require({0, 1, 2});
    const QString name = makeCatalogue();
    auto first = workstation({0, 1, 2}, name);
    auto second = workstation({1, 2, 0}, name);
    ASSERT_EQ(first->MyServer.currentServer().port, cluster->port(0));
    ASSERT_EQ(second->MyServer.currentServer().port, cluster->port(1));
    const int id = addDocument(*first, QStringLiteral("Демонстрация"));
    second->myDocs.refresh();
    ASSERT_TRUE(second->myDocs.locate(QStringLiteral("id"), id));

    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        TDBMod *sites[2] = {first.get(), second.get()};
        QString errors[2];
        bool saved[2] = {false, false};
        for (int s = 0; s < 2; ++s) {
            sites[s]->myDocs.edit();
            sites[s]->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Правка %1 с места %2").arg(round).arg(s + 1));
        }
        std::atomic<int> ready{0};
        auto save = [&](int s) {
            ++ready;
            while (ready < 2) {
            }
            try {
                sites[s]->myDocs.post();
                saved[s] = true;
            } catch (const std::exception &e) {
                errors[s] = QString::fromUtf8(e.what());
            }
        };
        std::thread a(save, 0), b(save, 1);
        a.join();
        b.join();

        ASSERT_EQ(int(saved[0]) + int(saved[1]), 1) << errors[0].toStdString() << " / " << errors[1].toStdString();
        const int winner = saved[0] ? 0 : 1, loser = 1 - winner;
        expectConflictKept(errors[loser]);
        EXPECT_EQ(sites[loser]->myDocs.state(), DatasetState::Edit);
        EXPECT_EQ(sites[loser]->myDocs.value(QStringLiteral("caption")).toString(),
                  QStringLiteral("Правка %1 с места %2").arg(round).arg(loser + 1));
        const QString stored = QStringLiteral("Правка %1 с места %2").arg(round).arg(winner + 1);
        for (int node = 0; node < GaleraCluster::kNodes; ++node)
            EXPECT_EQ(onNode(node, name, QStringLiteral("SELECT caption FROM documents WHERE id = %1").arg(id)), stored)
                << "node " << node + 1;
        sites[loser]->myDocs.cancel();
        sites[loser]->myDocs.refresh();
    }
}

// A save whose row another node changes while this node still works on it: the cluster refuses
// the write at certification with error 1213 (the node is told not to retry it itself here).
TEST_F(Cluster, ACertificationFailureAtASaveIsTheSaveConflictWithTheEditsKept)
{
    cluster->require({0, 1, 2});
    const QString name = makeCatalogue();
    // A save of these notes holds its row two seconds on node 1 before it commits.
    cluster->admin(0, QStringLiteral("USE `%1`; CREATE TRIGGER slow_save AFTER UPDATE ON documents FOR EACH ROW "
                                     "SET @done = IF(NEW.notes = 'медленно', SLEEP(2), 0)")
                          .arg(name));
    cluster->admin(0, QStringLiteral("SET GLOBAL wsrep_retry_autocommit = 0"));
    auto restore = qScopeGuard([&] { cluster->admin(0, QStringLiteral("SET GLOBAL wsrep_retry_autocommit = 1")); });
    auto here = workstation({0, 1, 2}, name);
    auto there = workstation({1, 2, 0}, name);
    const int id = addDocument(*here, QStringLiteral("Парад"));
    there->myDocs.refresh();
    ASSERT_TRUE(there->myDocs.locate(QStringLiteral("id"), id));

    openCard(*here);
    card->edTitle->setPlainText(QStringLiteral("Парад на площади"));
    card->edNotes->setText(QStringLiteral("медленно"));
    std::thread other([&] {
        QThread::msleep(700);
        there->myDocs.edit();
        there->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Парад (другое место)"));
        there->myDocs.post();
    });
    const QString message = pressOk();
    other.join();

    expectConflictKept(message);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(here->myDocs.state(), DatasetState::Edit);
    EXPECT_EQ(card->edTitle->toPlainText(), QStringLiteral("Парад на площади"));
    for (int node = 0; node < GaleraCluster::kNodes; ++node)
        EXPECT_EQ(onNode(node, name, QStringLiteral("SELECT caption FROM documents WHERE id = %1").arg(id)),
                  QStringLiteral("Парад (другое место)"));
}

// A row lock held past the server's wait timeout by someone who changes nothing (a report, a
// backup): the save is sent once more and goes through; held past the second wait, the person
// sees the conflict with the edits kept.
TEST_F(Cluster, ASaveThatWaitedPastTheLockTimeoutIsSentOnceMore)
{
    cluster->require({0, 1, 2});
    const QString name = makeCatalogue();
    cluster->admin(0, QStringLiteral("SET GLOBAL innodb_lock_wait_timeout = 2"));
    auto restore = qScopeGuard([&] { cluster->admin(0, QStringLiteral("SET GLOBAL innodb_lock_wait_timeout = 50")); });
    auto here = workstation({0, 1, 2}, name);
    const int id = addDocument(*here, QStringLiteral("Парад"));
    openCard(*here);

    const struct { int holdSeconds; bool saved; } cases[] = {{3, true}, {6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.holdSeconds);
        const QString title = QStringLiteral("Парад, лок %1 с").arg(c.holdSeconds);
        card->edTitle->setPlainText(title);
        QProcess holder;
        holder.start(QStringLiteral("mariadb"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("--user=root"),
                      QStringLiteral("--socket=") + cluster->socket(0), QStringLiteral("-e"),
                      QStringLiteral("BEGIN; SELECT id FROM `%1`.documents WHERE id = %2 FOR UPDATE; DO SLEEP(%3); COMMIT;")
                          .arg(name)
                          .arg(id)
                          .arg(c.holdSeconds)});
        QThread::msleep(700); // the lock is taken
        const QString message = pressOk();
        holder.waitForFinished(20000);
        if (c.saved) {
            EXPECT_EQ(message, QString());
            EXPECT_FALSE(card->isVisible());
            EXPECT_EQ(onNode(1, name, QStringLiteral("SELECT caption FROM documents WHERE id = %1").arg(id)), title);
            openCard(*here);
        } else {
            expectConflictKept(message);
            EXPECT_TRUE(card->isVisible());
            EXPECT_EQ(card->edTitle->toPlainText(), title);
        }
    }
}

TEST_F(Cluster, ANodeStoppedUnderAnOpenCardIsLeftForTheNextAndTheCardSavesOnceAfterOk)
{
    cluster->require({0, 1, 2});
    const QString name = makeCatalogue();
    auto db = workstation({0, 1, 2}, name);
    auto window = testenv::shownMainWindow(*db);
    auto *server = window->findChild<QLabel *>(QStringLiteral("sbServer"));
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->text(), QStringLiteral("Сервер: ") + cluster->address(0));

    addDocument(*db, QStringLiteral("Парад"));
    db->NewDocument(true, false);
    openCard(*db);
    const QString title = QStringLiteral("Снимок, сохранённый после отказа узла");
    card->edTitle->setPlainText(title);

    cluster->stop(0);
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    const QString first = pressOk();
    EXPECT_TRUE(first.contains(QStringLiteral("Работа продолжается на сервере ") + cluster->address(1))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("не сохранены"))) << first.toStdString();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(db->myDocs.state(), DatasetState::Insert);
    EXPECT_EQ(card->edTitle->toPlainText(), title);
    EXPECT_TRUE(server->text().contains(QStringLiteral("Сервер: ") + cluster->address(1))) << server->text().toStdString();
    EXPECT_TRUE(server->text().contains(QStringLiteral("связь с ") + cluster->address(0) + QStringLiteral(" потеряна")))
        << server->text().toStdString();

    EXPECT_EQ(pressOk(), QString());
    const qint64 lossToSave = sinceLoss.elapsed();
    EXPECT_FALSE(card->isVisible());
    for (int node : {1, 2})
        EXPECT_EQ(onNode(node, name, QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption = '%1'").arg(title)),
                  QStringLiteral("1"));
    std::cout << "[ figure ] node stopped -> next save on another node: " << lossToSave
              << " ms (two presses of OK, no person's time)" << std::endl;
    RecordProperty("stopped_node_to_saved_ms", int(lossToSave));
}

// The connection cut just after the node carried out the insert, before its answer came: the
// row is on the other nodes already, and the person's OK there must not make it twice.
TEST_F(Cluster, AnInsertCutOffBeforeItsAnswerIsFoundOnTheNextNodeNotMadeTwice)
{
    cluster->require({1, 2});
    const QString name = makeCatalogue();
    testenv::CutProxy proxy(cluster->port(1));
    auto db = std::make_unique<TDBMod>(testenv::programDir());
    store::ConnectionParams p = cluster->params({1, 2}, name);
    p.port = proxy.port(); // node 2, through the relay
    db->MyServer.setParams(p);
    testenv::connectToCatalogue(*db, name);
    db->myDocs.setSortField(QStringLiteral("id"));
    db->myDocs.open();
    addDocument(*db, QStringLiteral("Парад"));
    db->NewDocument(true, false);
    openCard(*db);
    const QString title = QStringLiteral("Снимок, чей ответ не дошёл");
    card->edTitle->setPlainText(title);

    proxy.cutAfterNextExecute();
    const QString first = pressOk();
    ASSERT_TRUE(proxy.hasCut());
    EXPECT_TRUE(first.contains(QStringLiteral("не сохранены"))) << first.toStdString();
    EXPECT_EQ(onNode(2, name, QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption = '%1'").arg(title)),
              QStringLiteral("1")); // it was written all the same
    EXPECT_TRUE(card->isVisible());

    // The person adds a word before pressing OK again: the same row gets it.
    card->edTitle->setPlainText(title + QStringLiteral(" (уточнено)"));
    EXPECT_EQ(pressOk(), QString());
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(onNode(2, name, QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption LIKE 'Снимок, чей%'")),
              QStringLiteral("1"));
    EXPECT_EQ(onNode(2, name, QStringLiteral("SELECT caption FROM documents WHERE id = %1")
                                  .arg(db->myDocs.value(QStringLiteral("id")).toInt())),
              title + QStringLiteral(" (уточнено)"));
}

TEST_F(Cluster, AFreshStartWithTheFirstNodeDownOpensOnTheNextThatIsSynced)
{
    cluster->require({1, 2}, {0});
    const QString name = makeCatalogue();
    QTemporaryDir dir;
    const QString programDir = testenv::workstationFolder(dir.path(), cluster->params({0, 1, 2}, name));
    const struct { bool desyncSecond; int expected; } cases[] = {{false, 1}, {true, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.desyncSecond);
        // A node that has stepped out of the cluster's flow (as a donor does) is not synced.
        if (c.desyncSecond)
            cluster->admin(1, QStringLiteral("SET GLOBAL wsrep_desync = ON"));
        auto restore = qScopeGuard([&] {
            if (c.desyncSecond)
                cluster->admin(1, QStringLiteral("SET GLOBAL wsrep_desync = OFF"));
        });
        TDBMod db(programDir);
        int asked = 0;
        QStringList errors;
        db.DataModuleCreate({[&] { return ++asked, false; }, [&](const QString &m) { errors << m; }, {}, {}});
        EXPECT_FALSE(db.ConnectFailed) << errors.join(u'\n').toStdString();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(db.MyServer.currentServer().port, cluster->port(c.expected));
    }
}

TEST_F(Cluster, ACatalogueUnfitForTheClusterIsRefusedAtStartWithWhatToDoAndAnOlderOneIsUpgraded)
{
    const QString name = makeCatalogue();
    const int node = firstRunning();
    QTemporaryDir dir;
    const QString programDir = testenv::workstationFolder(dir.path(), cluster->params({1, 2, 0}, name));
    const auto start = [&](QStringList &errors) {
        auto db = std::make_unique<TDBMod>(programDir);
        db->DataModuleCreate({[] { return false; }, [&](const QString &m) { errors << m; }, {},
                              [&](const QString &m) { errors << m; }});
        return db;
    };

    // A catalogue made before: `settings` with a unique key only. The start gives it its key.
    cluster->admin(node, QStringLiteral("ALTER TABLE `%1`.settings DROP PRIMARY KEY, ADD UNIQUE KEY idx_name (name)").arg(name));
    {
        QStringList errors;
        auto db = start(errors);
        EXPECT_FALSE(db->ConnectFailed) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(store::tablesWithoutPrimaryKey(db->MyServer).isEmpty());
    }

    // A table in another engine: its rows would stay on one node. Refused, saying what to run.
    cluster->admin(node, QStringLiteral("ALTER TABLE `%1`.publications ENGINE=Aria").arg(name));
    {
        QStringList errors;
        auto db = start(errors);
        EXPECT_TRUE(db->ConnectFailed);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains(QStringLiteral("ALTER TABLE `%1`.`publications` ENGINE=InnoDB;").arg(name)))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("Aria"))) << errors[0].toStdString();
    }
    cluster->admin(node, QStringLiteral("ALTER TABLE `%1`.publications ENGINE=InnoDB").arg(name));
    QStringList errors;
    EXPECT_FALSE(start(errors)->ConnectFailed) << errors.join(u'\n').toStdString();
}

TEST_F(Cluster, AnImageAboveTheClusterWriteLimitIsRefusedBeforeSendingNamingTheImageAndTheLimit)
{
    const QString name = makeCatalogue();
    QTemporaryDir dir;
    const QString image = noiseJpeg(dir.filePath(QStringLiteral("Парад на площади.jpg")), 500);
    const qint64 size = QFileInfo(image).size();
    // Room for one image with its thumbnail, not for a second one replacing it.
    const qint64 limit = size + 400 * 1024;
    for (int node = 0; node < GaleraCluster::kNodes; ++node)
        if (cluster->isRunning(node))
            cluster->admin(node, QStringLiteral("SET GLOBAL wsrep_max_ws_size = %1").arg(limit));
    auto restore = qScopeGuard([&] {
        for (int node = 0; node < GaleraCluster::kNodes; ++node)
            if (cluster->isRunning(node))
                cluster->admin(node, QStringLiteral("SET GLOBAL wsrep_max_ws_size = 2147483647"));
    });
    auto db = workstation({1, 2, 0}, name);
    EXPECT_EQ(db->MyServer.maxWriteSet(), quint64(limit));
    addDocument(*db, QStringLiteral("Парад"));

    StoreImageFile(*db, image); // fits
    db->myPhotos.close();
    db->myPhotos.open();
    try {
        StoreImageFile(*db, image);
        FAIL() << "a write the cluster would refuse was sent";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("«Парад на площади.jpg»"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("wsrep_max_ws_size"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(store::megabytes(limit) + QStringLiteral(" МБ"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("не сохранено"))) << e.message().toStdString();
    }
    EXPECT_EQ(onNode(firstRunning(), name, QStringLiteral("SELECT COUNT(*) FROM photos")), QStringLiteral("1"));
}

// A node that crashes (killed, no goodbye to the others): the cluster waits a few seconds before
// it counts the node gone; the workstation's next save goes to the next node.
TEST_F(Cluster, ANodeKilledUnderAnOpenCardIsLeftForTheNext)
{
    cluster->require({0, 1, 2});
    const QString name = makeCatalogue();
    auto db = workstation({0, 1, 2}, name);
    addDocument(*db, QStringLiteral("Парад"));
    openCard(*db);
    card->edTitle->setPlainText(QStringLiteral("Парад после сбоя узла"));

    cluster->kill(0);
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    const QString first = pressOk();
    EXPECT_TRUE(first.contains(QStringLiteral("не сохранены"))) << first.toStdString();
    EXPECT_EQ(pressOk(), QString());
    const qint64 lossToSave = sinceLoss.elapsed();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(onNode(2, name, QStringLiteral("SELECT caption FROM documents")), QStringLiteral("Парад после сбоя узла"));
    std::cout << "[ figure ] node killed -> next save on another node: " << lossToSave << " ms" << std::endl;
    RecordProperty("killed_node_to_saved_ms", int(lossToSave));
}
