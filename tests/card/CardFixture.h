#pragma once

#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "store/DBMod.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Types text as key presses, Cyrillic included.
inline void typeText(QWidget *widget, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, ch == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, QString(ch),
                            Qt::NoModifier);
}

// A fresh catalogue with the documents dataset open, the card and the topic chooser bound to it,
// and every question answered by the script.
class CardFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("card")));
        topics = std::make_unique<TTopicFrm>();
        topics->setDataModule(*db);
        card = std::make_unique<TUnitFrm>();
        card->setDataModule(*db);
        card->setTopicChooser(topics.get());
    }
    void TearDown() override
    {
        card.reset();
        topics.reset();
        db.reset();
    }

    // One saved document; returns its id.
    int addDocument(const QString &fnum, const QString &onum, const QString &dnum, int list, const QString &caption,
                    const QString &extra = {})
    {
        db->MyServer.executeBound(
            QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, caption, media_type, side, date_func) "
                           "VALUES (?, ?, ?, ?, ?, 3, 1, 'N')"),
            {fnum, onum, dnum, list, caption});
        const int id = int(db->MyServer.lastInsertId());
        if (!extra.isEmpty())
            db->MyServer.execute(QStringLiteral("UPDATE documents SET ") + extra + QStringLiteral(" WHERE id = ")
                                 + QString::number(id));
        return id;
    }
    void openDocs()
    {
        db->myDocs.setSortField(QStringLiteral("id"));
        db->myDocs.open();
    }
    void showCard()
    {
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    }
    // Shown and active, so focus moves between its edits as the user's would.
    void showActiveCard()
    {
        showCard();
        card->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    }
    int count(const QString &sql)
    {
        store::Result r = db->MyServer.query(sql);
        return r.next() ? r.text(0).toInt() : -1;
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TTopicFrm> topics;
    std::unique_ptr<TUnitFrm> card;
};
