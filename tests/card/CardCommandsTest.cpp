/*
 * Drives the card through the main window it is wired to, over CardWithMainWindow's single
 * document. A new document made with actNewItem is saved with the unit typed on the card, and the
 * main window's current fond, opis, unit, navigator level and documents dataset follow it.
 * OpenCard shows the card titled after the current document.
 */
#include "CardFixture.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "ui/NumberEdit.h"
#include "app/CardCommands.h"

#include <QFile>
#include <QLineEdit>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

namespace {

using CardCommands = CardWithMainWindow;

} // namespace

TEST_F(CardCommands, NewDocumentContinuesTheUnitAndTheNavigatorFollowsIt)
{
    ASSERT_TRUE(db->myDocs.isOpen());
    // A new document after the only one, moved to another unit before OK.
    whenCardShows([this] {
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Новый документ"));
        EXPECT_EQ(card->edFond->text(), QStringLiteral("Р-1"));
        EXPECT_EQ(card->edLists->value(), 5);
        card->edUnit->clear();
        typeText(card->edUnit, QStringLiteral("7"));
        typeText(card->edTitle, QStringLiteral("Демонстрация"));
    });
    main->actNewItem->trigger();
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE dnum = '7' AND list = 5")), 1);
    EXPECT_EQ(main->CurrentFond, QStringLiteral("Р-1"));
    EXPECT_EQ(main->CurrentOpis, QStringLiteral("2"));
    EXPECT_EQ(main->CurrentUnit, QStringLiteral("7"));
    EXPECT_EQ(Navigator::levelOf(main->tvNavTree->currentIndex()), 3);
    EXPECT_EQ(db->myDocs.recordCount(), 1);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), QStringLiteral("Демонстрация"));
}

TEST_F(CardCommands, CardItemOpensTheCardOnTheCurrentDocument)
{
    bool shown = false;
    // Queued with the card as context so it runs once OpenCard has shown it; Cancel closes the
    // card and lets OpenCard return.
    QTimer::singleShot(0, card.get(), [this, &shown] {
        shown = card->isVisible();
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Ф.Р-1. Оп.2. Д.3. Л.4 — Парад"));
        card->btnCancel->click();
    });
    main->OpenCard();
    EXPECT_TRUE(shown);
}
