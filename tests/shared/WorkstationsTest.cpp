#include "PrivateServer.h"
#include "TestEnv.h"

#include "store/DBMod.h"
#include "store/Error.h"

#include <gtest/gtest.h>

using store::DatasetState;
using testenv::PrivateServer;

namespace {

// Two workstations on one catalogue of the private server, each with its own data module.
class Workstations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        name = QStringLiteral("cat_ws_%1").arg(++counter);
        first = testenv::makeSharedDataModule(name);
        first->myDocs.open();
        first->NewDocument(false, false);
        first->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Демонстрация"));
        first->myDocs.setValue(QStringLiteral("fnum"), QStringLiteral("12"));
        first->myDocs.post();
        id = first->myDocs.value(QStringLiteral("id")).toInt();

        second = std::make_unique<TDBMod>(testenv::programDir());
        second->MyServer.setParams(first->MyServer.params());
        second->MyServer.connect();
        second->StartDate = QDate::currentDate();
        second->myDocs.open();
        ASSERT_TRUE(second->myDocs.locate(QStringLiteral("id"), id));
    }

    QVariant stored(const QString &column)
    {
        store::Result r = first->MyServer.query(QStringLiteral("SELECT %1 FROM documents WHERE id = %2").arg(column).arg(id));
        return r.next() ? r.value(0) : QVariant(QStringLiteral("<no row>"));
    }

    QString name;
    int id = 0;
    std::unique_ptr<TDBMod> first, second;
};

} // namespace

TEST_F(Workstations, ASaveOverARowChangedMeanwhileIsRefusedAndKeepsTheEdits)
{
    second->myDocs.edit();
    second->myDocs.setValue(QStringLiteral("notes"), QStringLiteral("заметка второго"));

    first->myDocs.edit();
    // Only the letter case changes: still a change the other must not overwrite.
    first->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("ДЕМОНСТРАЦИЯ"));
    first->myDocs.post();

    try {
        second->myDocs.post();
        FAIL() << "the other's change was overwritten";
    } catch (const store::RowConflict &e) {
        EXPECT_EQ(e.kind(), store::RowConflict::Kind::Changed);
        EXPECT_TRUE(e.message().contains(QStringLiteral("изменена на другом рабочем месте")));
    }
    EXPECT_EQ(second->myDocs.state(), DatasetState::Edit);
    EXPECT_EQ(second->myDocs.value(QStringLiteral("notes")).toString(), QStringLiteral("заметка второго"));
    EXPECT_EQ(stored(QStringLiteral("caption")).toString(), QStringLiteral("ДЕМОНСТРАЦИЯ"));
    EXPECT_TRUE(stored(QStringLiteral("notes")).isNull());

    // After a refresh the edit applies to the row as it is now.
    second->myDocs.cancel();
    second->myDocs.refresh();
    EXPECT_EQ(second->myDocs.value(QStringLiteral("id")).toInt(), id);
    EXPECT_EQ(second->myDocs.value(QStringLiteral("caption")).toString(), QStringLiteral("ДЕМОНСТРАЦИЯ"));
    second->myDocs.edit();
    second->myDocs.setValue(QStringLiteral("notes"), QStringLiteral("заметка второго"));
    second->myDocs.post();
    EXPECT_EQ(stored(QStringLiteral("notes")).toString(), QStringLiteral("заметка второго"));
    EXPECT_EQ(stored(QStringLiteral("caption")).toString(), QStringLiteral("ДЕМОНСТРАЦИЯ"));
}

TEST_F(Workstations, ARowDeletedMeanwhileIsNotRecreated)
{
    second->myDocs.edit();
    second->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Правка"));
    first->DeleteDocument();

    try {
        second->myDocs.post();
        FAIL() << "saving a deleted row reported success";
    } catch (const store::RowConflict &e) {
        EXPECT_EQ(e.kind(), store::RowConflict::Kind::Deleted);
    }
    EXPECT_EQ(stored(QStringLiteral("id")).toString(), QStringLiteral("<no row>"));
    store::Result r = first->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.integer(0), 0);
}

TEST_F(Workstations, TheSameChangeOnBothIsNoConflictAndNewDocumentsAppearOnRefresh)
{
    second->myDocs.edit();
    second->myDocs.setValue(QStringLiteral("author"), QStringLiteral("Иванов"));
    first->myDocs.edit();
    first->myDocs.setValue(QStringLiteral("author"), QStringLiteral("Иванов"));
    first->myDocs.post();
    EXPECT_NO_THROW(second->myDocs.post());

    first->NewDocument(false, false);
    first->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Новый"));
    first->myDocs.post();
    EXPECT_EQ(second->myDocs.recordCount(), 1);
    second->myDocs.refresh();
    EXPECT_EQ(second->myDocs.recordCount(), 2);
    EXPECT_EQ(second->myDocs.value(QStringLiteral("id")).toInt(), id); // the current document kept
}

// The server restarted or stopped mid-session: a save reports it plainly and keeps the edits;
// the next save, and every read, works on the restored connection.
TEST_F(Workstations, ALostConnectionIsReportedAndTheNextSaveWorks)
{
    PrivateServer &server = PrivateServer::instance();
    second.reset();
    const auto saveFails = [&](const QString &expected) {
        try {
            first->myDocs.post();
            ADD_FAILURE() << "the save reported success";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(expected)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("не сохранены"))) << e.message().toStdString();
        }
        EXPECT_EQ(first->myDocs.state(), DatasetState::Edit);
    };

    // Restarted between two statements: the save reconnects and says so, without sending the
    // write a second time behind the user's back.
    first->myDocs.edit();
    first->myDocs.setValue(QStringLiteral("notes"), QStringLiteral("после перезапуска"));
    server.stop();
    server.start();
    saveFails(QStringLiteral("Соединение восстановлено"));
    EXPECT_EQ(first->myDocs.value(QStringLiteral("notes")).toString(), QStringLiteral("после перезапуска"));
    first->myDocs.post();
    EXPECT_EQ(stored(QStringLiteral("notes")).toString(), QStringLiteral("после перезапуска"));

    // Stopped: the one reconnect attempt fails; once the server is back, the save goes through.
    first->myDocs.edit();
    first->myDocs.setValue(QStringLiteral("notes"), QStringLiteral("сервер остановлен"));
    server.stop();
    saveFails(QStringLiteral("восстановить её не удалось"));
    saveFails(QStringLiteral("Нет связи с сервером"));
    server.start();
    first->myDocs.post();
    EXPECT_EQ(stored(QStringLiteral("notes")).toString(), QStringLiteral("сервер остановлен"));

    // A read needs no second try: it is sent again on the new connection.
    server.stop();
    server.start();
    EXPECT_NO_THROW(first->myDocs.refresh());
    EXPECT_EQ(first->myDocs.value(QStringLiteral("id")).toInt(), id);
}

// A row added in this session holds no value where the server filled in a column default; a
// later edit of it is no conflict.
TEST_F(Workstations, EditingARowAddedHereIsNoConflict)
{
    store::Dataset &topics = first->myTopics;
    topics.open();
    topics.append();
    topics.setValue(QStringLiteral("topic"), QStringLiteral("Архитектура")); // parent_id left to its default
    topics.post();
    topics.edit();
    topics.setValue(QStringLiteral("topic"), QStringLiteral("Архитектура города"));
    EXPECT_NO_THROW(topics.post());
    store::Result r = first->MyServer.query(QStringLiteral("SELECT topic, parent_id FROM topics"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("Архитектура города"));
    EXPECT_EQ(r.integer(1), 0);
}
