// The document card on a catalogue of a server reached over TLS, with the server going away
// under the open card: an encrypted connection that breaks is a lost connection like any other.
#include "PrivateServer.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "store/DBMod.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using store::DatasetState;
using testenv::PrivateServer;

namespace {

class SecureCard : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        PrivateServer::Options options;
        options.tls = true;
        server = new PrivateServer(options);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        static int counter = 0;
        server->start();
        db = testenv::makeSharedDataModule(QStringLiteral("cat_tls_card_%1").arg(++counter), *server);
        ASSERT_FALSE(db->MyServer.tlsCipher().isEmpty()) << "the connection is not encrypted";
        db->StartDate = QDate::currentDate();
        db->MyServer.execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, caption, media_type, side, "
                                            "date_func) VALUES ('Р-1', '2', '3', 4, 'Парад', 3, 1, 'N')"));
        db->myDocs.setSortField(QStringLiteral("id"));
        db->myDocs.open();
        topics = std::make_unique<TTopicFrm>();
        topics->setDataModule(*db);
        card = std::make_unique<TUnitFrm>();
        card->setDataModule(*db);
        card->setTopicChooser(topics.get());
        // A new document under the first one's shelf mark, its title typed in the card.
        db->NewDocument(true, false);
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        card->edTitle->setPlainText(kTitle);
    }
    void TearDown() override
    {
        card.reset();
        topics.reset();
        db.reset();
    }

    // Presses the card's OK; returns the message the card showed, empty when none.
    QString pressOk()
    {
        dialogs.clear();
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        const QList<ScriptedDialogs::Call> shown = dialogs.messages();
        return shown.isEmpty() ? QString() : shown.last().text;
    }
    void expectKeptUnsaved(const QString &message, const QString &says)
    {
        EXPECT_TRUE(message.contains(says)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("не сохранены"))) << message.toStdString();
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(db->myDocs.state(), DatasetState::Insert);
        EXPECT_EQ(card->edTitle->toPlainText(), kTitle);
    }
    int savedCopies()
    {
        store::Result r = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption = '%1'").arg(kTitle));
        return r.next() ? int(r.integer(0)) : -1;
    }

    const QString kTitle = QStringLiteral("Снимок под защитой TLS");
    static PrivateServer *server;
    ScriptedDialogs dialogs;
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TTopicFrm> topics;
    std::unique_ptr<TUnitFrm> card;
};

PrivateServer *SecureCard::server = nullptr;

} // namespace

TEST_F(SecureCard, AServerStoppedUnderTheCardIsALostConnectionAndTheSaveAppliesOnceWhenItIsBack)
{
    server->stop();
    expectKeptUnsaved(pressOk(), QStringLiteral("восстановить её не удалось"));
    // The next action tries the server once more.
    expectKeptUnsaved(pressOk(), QStringLiteral("Нет связи с сервером"));

    server->start();
    EXPECT_EQ(pressOk(), QString());
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(savedCopies(), 1);
}

TEST_F(SecureCard, AServerRestartedUnderTheCardReconnectsAndTheSecondOkSavesOnce)
{
    server->stop();
    server->start();
    expectKeptUnsaved(pressOk(), QStringLiteral("Соединение восстановлено"));
    EXPECT_FALSE(db->MyServer.tlsCipher().isEmpty()); // encrypted again
    EXPECT_EQ(savedCopies(), 0);

    EXPECT_EQ(pressOk(), QString());
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(savedCopies(), 1);
}
