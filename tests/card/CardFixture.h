#pragma once

#include "ScriptedDialogs.h"
#include "TestEnv.h"
#include "app/CardCommands.h"
#include "app/MainFrm.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "store/DBMod.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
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
    // A red picture of that size as PNG bytes.
    static QByteArray pngBytes(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // The document's image pair, stored as it is.
    void addImage(int id, const QByteArray &image, const QByteArray &thumb)
    {
        db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"),
                                  {id, image, thumb});
    }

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

// The card wired to a main window of its own, as the program wires them, over one document
// (Р-1, Оп. 2, Д. 3, Л. 4 «Парад»).
class CardWithMainWindow : public CardFixture
{
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        QFile::remove(db->iniPath());
        first = addDocument(QStringLiteral("Р-1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"));
        main = testenv::shownMainWindow(*db);
        connectCardCommands(*main, *card);
    }
    void TearDown() override
    {
        main.reset();
        QFile::remove(db->iniPath());
        CardFixture::TearDown();
    }
    // Runs once the card is up: the body, then the card's OK.
    void whenCardShows(std::function<void()> body)
    {
        QTimer::singleShot(0, card.get(), [this, body] {
            body();
            card->btnOk->click();
        });
    }

    int first = 0;
    std::unique_ptr<TMainFrm> main;
};
