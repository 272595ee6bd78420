// The card from the keyboard: it opens in its first field, and Tab reads the page as a person
// does, the closing buttons last, then round to the first field again.
#include "CardFixture.h"

#include "card/forms/PageControl.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class CardTabOrder : public CardFixture
{
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        // The exact date gives the day, month and year fields values before the card opens.
        addDocument(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"),
                    QStringLiteral("date_func = '=', day = 9, month = 5, year = 1945"));
        openDocs();
    }
    QString focused() const
    {
        // Returns "-" when nothing has focus, so the list still shows where focus was lost.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-");
    }
    // Presses Tab n times, or Shift+Tab when back is set, each time at the widget that then has
    // focus, and records the name that receives focus after each press.
    QStringList walk(bool back, int n)
    {
        QStringList names;
        for (int i = 0; i < n; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            names << focused();
        }
        return names;
    }
};

} // namespace

TEST_F(CardTabOrder, OpensInTheFirstFieldAndTabsInReadingOrderButtonsLast)
{
    showActiveCard();
    EXPECT_EQ(focused(), QStringLiteral("edFond"));
    // The list ends with edFond, so walking its full length proves that Tab wraps round to the
    // first field.
    const QStringList general = {"edOpis",  "edUnit",  "edLists", "chbSide", "edSubUnit", "edTitle",
                                 "cbMediaType", "edTopics", "btnTopics", "rbExact", "edDay", "edMonth",
                                 "edYear", "btnPrev", "btnNext", "btnSameUnit", "btnMenu", "btnOk",
                                 "btnCancel", "edFond"};
    EXPECT_EQ(walk(false, int(general.size())), general);
    // Shift+Tab from edFond goes the other way. Reversing puts edFond first, so it is dropped and
    // appended after edOpis, giving 20 presses that end back at edFond.
    QStringList back = general;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << "edFond";
    EXPECT_EQ(walk(true, int(back.size())), back);

    // The free-text date of "неточная" follows the modes, on its own row below them.
    card->rbInExact->click();
    // Choosing the inexact mode moves focus into its free-text field.
    EXPECT_EQ(focused(), QStringLiteral("edCustomDate"));
    // Its top lies below the middle of rbUnknown, so it is on a row of its own.
    EXPECT_GT(card->edCustomDate->y(), card->rbUnknown->y() + card->rbUnknown->height() / 2);
    // From the free-text date, Tab goes straight to btnPrev without passing through the day, month
    // and year.
    EXPECT_EQ(walk(false, 1), QStringList{"btnPrev"});
}

TEST_F(CardTabOrder, OtherPagesTabThroughTheirFieldsThenTheButtons)
{
    showActiveCard();
    // Ctrl+Tab moves on to the next page, which must be the description page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(card->PageControl1->currentWidget(), card->tshDescription);
    card->edAuthor->setFocus();
    EXPECT_EQ(walk(false, 5), (QStringList{"edLocation", "edShotsCount", "edAnnotation", "edNotes", "btnPrev"}));

    // On tshMore the walk passes the topography boxes, the publication buttons and grid, then
    // reaches btnPrev.
    card->PageControl1->setCurrentWidget(card->tshMore);
    card->edBuilding->setFocus();
    EXPECT_EQ(walk(false, 10), (QStringList{"edStorage", "edStellage", "edLocker", "edShelf", "edBox", "btnNewPub",
                                            "btnDelPub", "btnApplyPub", "grHistory", "btnPrev"}));
}

TEST_F(CardTabOrder, ReopenedCardStartsAgainInTheFirstField)
{
    showActiveCard();
    // Focus is moved to btnNext before cancelling, so reopening must put it back on edFond rather
    // than restore btnNext.
    card->btnNext->setFocus();
    card->btnCancel->click();
    showActiveCard();
    EXPECT_EQ(focused(), QStringLiteral("edFond"));
}
