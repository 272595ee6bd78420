// The card's pages by Alt and their underlined letter, asked for as a click on the tab is.
#include "CardFixture.h"

#include "card/forms/PageControl.h"

#include <QApplication>
#include <QTabBar>

namespace {

class CardPageKeys : public CardFixture
{
protected:
    void alt(QChar letter)
    {
        // The key code comes from the upper-case letter and the text from the lower-case one, sent
        // with Alt to whichever widget has focus, as a real keypress would be.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(letter.toUpper().unicode()),
                            QString(letter.toLower()), Qt::AltModifier);
        QApplication::processEvents();
    }
};

TEST_F(CardPageKeys, AltAndTheLetterChooseEachPage)
{
    addDocument(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"));
    openDocs();
    showActiveCard();
    const struct
    {
        QChar letter;
        int page;
    } cases[] = {{u'П', 1}, {u'И', 2}, {u'Д', 3}, {u'О', 0}};
    for (const auto &c : cases) {
        alt(c.letter);
        EXPECT_EQ(card->PageControl1->currentIndex(), c.page) << QString(c.letter).toStdString();
        // Both the page control and its tab bar must agree, so the visible tab follows the page.
        EXPECT_EQ(card->PageControl1->tabBar()->currentIndex(), c.page);
    }
    // Each tab's text must carry an underlined mnemonic letter.
    for (int i = 0; i < card->PageControl1->count(); ++i)
        EXPECT_FALSE(QKeySequence::mnemonic(card->PageControl1->tabBar()->tabText(i)).isEmpty()) << i;
    card->btnCancel->click();
}

TEST_F(CardPageKeys, APageThatRefusesToBeLeftStaysByKeyAsByClick)
{
    addDocument(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"));
    openDocs();
    showActiveCard();
    alt(u'Д');
    ASSERT_EQ(card->PageControl1->currentIndex(), 3);
    bool asked = false;
    // Replaces the page control's guard with one that notes it was asked and refuses, so any
    // attempt to leave the page fails.
    card->PageControl1->canChange = [&asked] {
        asked = true;
        return false;
    };
    // Alt+О would lead to page 0. The guard must be consulted, and both indices must stay on page
    // 3.
    alt(u'О');
    EXPECT_TRUE(asked);
    EXPECT_EQ(card->PageControl1->currentIndex(), 3);
    EXPECT_EQ(card->PageControl1->tabBar()->currentIndex(), 3);
    card->btnCancel->click();
}

} // namespace
