// Every field of the card is reached by Alt and the underlined letter of its label, page by page;
// the check boxes, the date's modes and «Новая запись» have a letter too, and no letter is shown
// twice at once (the page's own and the page tabs', which work on every page).
#include "AltLetter.h"
#include "CardFixture.h"

#include "card/forms/PageControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>

namespace {

class CardFieldKeys : public CardFixture
{
protected:
    static QChar letterOf(const QString &text)
    {
        const qsizetype at = text.indexOf(u'&');
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toUpper() : QChar();
    }
};

TEST_F(CardFieldKeys, AltAndTheLetterOfEachLabelReachItsFieldOnEveryPage)
{
    addDocument(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"));
    openDocs();
    showActiveCard();
    QMap<QChar, QString> everywhere; // the tabs' letters and the bottom row's
    for (int i = 0; i < card->PageControl1->count(); ++i)
        everywhere.insert(letterOf(card->PageControl1->tabBar()->tabText(i)), card->PageControl1->tabBar()->tabText(i));
    everywhere.insert(letterOf(card->btnSameUnit->text()), card->btnSameUnit->text());
    EXPECT_FALSE(letterOf(card->btnSameUnit->text()).isNull()) << "«Новая запись» has no letter";

    for (int page = 0; page < card->PageControl1->count(); ++page) {
        card->PageControl1->setCurrentIndex(page);
        QApplication::processEvents();
        QWidget *shown = card->PageControl1->currentWidget();
        SCOPED_TRACE(card->PageControl1->tabBar()->tabText(page).toStdString());
        QMap<QChar, QString> taken = everywhere;
        const auto take = [&](const QString &text) {
            const QChar letter = letterOf(text);
            EXPECT_FALSE(letter.isNull()) << "no letter: " << text.toStdString();
            if (letter.isNull())
                return false;
            EXPECT_FALSE(taken.contains(letter)) << text.toStdString() << " and " << taken.value(letter).toStdString();
            taken.insert(letter, text);
            return true;
        };
        for (QAbstractButton *b : shown->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(shown) && b->text().contains(QRegularExpression(QStringLiteral("\\w{2,}"))))
                take(b->text());
        for (QLabel *label : shown->findChildren<QLabel *>()) {
            QWidget *field = label->buddy();
            if (!field || !label->isVisibleTo(shown) || !field->isVisibleTo(shown) || !take(label->text()))
                continue;
            // Away from the field first, then its letter.
            card->btnOk->setFocus();
            testkeys::altLetter(letterOf(label->text()));
            QWidget *focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == field || field->isAncestorOf(focus))
                << label->text().toStdString() << ": focus on "
                << (focus ? focus->objectName().toStdString() : std::string("nothing"));
        }
    }
    card->btnCancel->click();
}

} // namespace
