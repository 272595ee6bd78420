// The topic chooser opened from the card starts from the document's topics, so OK without a
// change loses nothing; a topic just added is shown and selected; Enter on a focused button
// presses it.
#include "CardFixture.h"

#include "card/forms/PageControl.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace {

// Adds a five-topic tree to the fixture's database, plus helpers that open the chooser from the
// card, read its selection in order, find nodes by text and read a document's stored topic list.
class TopicChooserKeep : public CardFixture
{
protected:
    void SetUp() override
    {
        // The base setup runs first, since the insert below uses the database it provides.
        CardFixture::SetUp();
        // Все (level 0) > Архитектура > Храмы; Парады > Москва
        db->MyServer.execute(QStringLiteral(
            "INSERT INTO topics (id, topic, parent_id) VALUES (1, 'Все', 0), (2, 'Архитектура', 1), "
            "(3, 'Парады', 1), (4, 'Москва', 3), (6, 'Храмы', 2)"));
    }

    // Opens the chooser from the card's topics button and runs `inChooser` while it is up;
    // the chooser is closed afterwards if `inChooser` left it open.
    int throughCard(const std::function<void()> &inChooser)
    {
        bool ran = false;
        // Queued with the chooser as context, the callback fires inside the modal loop that the
        // click below starts; the captured references stay valid because this function waits for
        // that click to return.
        QTimer::singleShot(0, topics.get(), [&] {
            ran = true;
            inChooser();
            if (topics->isVisible()) {
                ADD_FAILURE() << "the chooser is still open";
                // Rejecting ends the modal loop, so the card's click returns and the test goes on.
                topics->reject();
            }
        });
        card->btnTopics->click();
        // ran stays false if the click showed no chooser and ran no event loop.
        EXPECT_TRUE(ran);
        return topics->result();
    }
    QStringList selected() const
    {
        QStringList out;
        for (QStandardItem *n : topics->selectedInOrder())
            out << n->text();
        return out;
    }
    QStandardItem *child(QStandardItem *parent, const QString &text) const
    {
        // The parent test in the loop condition makes a null parent give null, so lookups can be
        // chained.
        for (int i = 0; parent && i < parent->rowCount(); ++i)
            if (parent->child(i)->text() == text)
                return parent->child(i);
        return nullptr;
    }
    QStandardItem *all() const { return child(topics->topicsModel->invisibleRootItem(), QStringLiteral("Все")); }
    QString storedTopics(int id)
    {
        store::Result r = db->MyServer.query(QStringLiteral("SELECT topic_list FROM documents WHERE id = %1").arg(id));
        return r.next() ? r.text(0) : QStringLiteral("<none>");
    }
};

TEST_F(TopicChooserKeep, ShowsTheDocumentsTopicsAndOkWithoutAChangeKeepsThem)
{
    // Москва (under Парады), Архитектура, and a topic deleted since (9).
    const int id = addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"),
                               QStringLiteral("topic_list = '3.4.;2.;9.;'"));
    openDocs();
    showCard();
    const QString shown = card->edTopics->text();

    // The stored list is '3.4.;2.;9.;' and the chooser selects in the reverse of that order, so
    // OK, which lists the selection reversed, gives the same codes back.
    throughCard([&] {
        // Selected, in the order that gives the list back; their parents open; none current.
        EXPECT_EQ(selected(), (QStringList{"Архитектура", "Москва"}));
        QStandardItem *parades = child(all(), QStringLiteral("Парады"));
        QStandardItem *architecture = child(all(), QStringLiteral("Архитектура"));
        ASSERT_TRUE(parades && architecture); // read from the table, not placeholders
        // Only ancestors of selected nodes open: Все and Парады lead to Москва, while Архитектура,
        // itself selected with nothing under it selected, stays closed.
        EXPECT_TRUE(topics->tvTopics->isExpanded(all()->index()));
        EXPECT_TRUE(topics->tvTopics->isExpanded(parades->index()));
        EXPECT_FALSE(topics->tvTopics->isExpanded(architecture->index()));
        EXPECT_EQ(topics->currentNode(), nullptr);
        topics->N3->trigger(); // "Удалить" has no node the user chose
        // With no current node the delete command asks nothing.
        EXPECT_TRUE(dialogs.messages().isEmpty());
        topics->btnOk->click();
    });
    EXPECT_EQ(topics->result(), QDialog::Accepted);
    // Id 9 has no row in topics, yet its code is kept and its name is given as «Не определена», so
    // OK drops nothing.
    EXPECT_EQ(topics->TopicCodes, QStringLiteral("3.4.;2.;9.;"));
    EXPECT_EQ(topics->TopicNames, QStringLiteral("Москва; Архитектура; Не определена; "));
    // An unchanged choice leaves the document row unedited.
    EXPECT_EQ(db->myDocs.state(), store::DatasetState::Browse);
    EXPECT_EQ(card->edTopics->text(), shown);
    card->btnOk->click();
    // After the card's OK, the stored list is exactly the one read at the start.
    EXPECT_EQ(storedTopics(id), QStringLiteral("3.4.;2.;9.;"));
}

TEST_F(TopicChooserKeep, AChangedSelectionBuildsTheListAfreshAndAPlainShowingStartsEmpty)
{
    const int id = addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"),
                               QStringLiteral("topic_list = '2.;'"));
    openDocs();
    showCard();
    throughCard([&] {
        QTreeView *tv = topics->tvTopics;
        QStandardItem *parades = child(all(), QStringLiteral("Парады"));
        ASSERT_NE(parades, nullptr);
        // Ctrl adds Парады to the already selected Архитектура, so the selection order is
        // Архитектура, then Парады.
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, Qt::ControlModifier, tv->visualRect(parades->index()).center());
        topics->btnOk->click();
    });
    // The list follows the reversed selection order: Парады (3.) first, then Архитектура (2.).
    EXPECT_EQ(db->myDocs.value("topic_list").toString(), QStringLiteral("3.;2.;"));
    EXPECT_EQ(card->edTopics->text(), QStringLiteral("Парады; Архитектура; "));
    card->btnOk->click();
    EXPECT_EQ(storedTopics(id), QStringLiteral("3.;2.;"));

    // Shown by anyone else (the folder import), the chooser starts with nothing selected.
    topics->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(topics.get()));
    EXPECT_TRUE(selected().isEmpty());
    topics->btnOk->click();
    // With nothing selected the codes are an empty string, not a lone separator.
    EXPECT_EQ(topics->TopicCodes, QString());
}

TEST_F(TopicChooserKeep, ANewTopicIsShownAndSelectedBesideTheOthers)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"),
                QStringLiteral("topic_list = '3.;'"));
    openDocs();
    showCard();
    throughCard([&] {
        // A subtopic under Архитектура, whose children were never read.
        QStandardItem *architecture = child(all(), QStringLiteral("Архитектура"));
        ASSERT_NE(architecture, nullptr);
        // NoUpdate makes Архитектура current without selecting it, so the selection still holds
        // only Парады from the stored list.
        topics->tvTopics->selectionModel()->setCurrentIndex(architecture->index(), QItemSelectionModel::NoUpdate);
        dialogs.answerInput(QStringLiteral("Мосты"));
        // N2 adds a subtopic under the current node, named with the scripted input box's answer.
        topics->N2->trigger();
        // The node is looked up again after the command instead of reusing the pointer from before
        // it.
        architecture = child(all(), QStringLiteral("Архитектура"));
        EXPECT_TRUE(topics->tvTopics->isExpanded(architecture->index()));
        QStringList children;
        for (int i = 0; i < architecture->rowCount(); ++i)
            children << architecture->child(i)->text();
        // Храмы, read from the table, and the new Мосты each appear once.
        EXPECT_EQ(children, (QStringList{"Храмы", "Мосты"}));
        // The new topic joins the selection after the stored one and becomes current.
        EXPECT_EQ(selected(), (QStringList{"Парады", "Мосты"}));
        ASSERT_NE(topics->currentNode(), nullptr);
        EXPECT_EQ(topics->currentNode()->text(), QStringLiteral("Мосты"));

        // A new rubric goes under the first node, which opens to show it.
        topics->tvTopics->collapseAll();
        dialogs.answerInput(QStringLiteral("Люди"));
        topics->N1->trigger();
        // Although every branch was collapsed, N1 opens the first node so the new rubric shows.
        EXPECT_TRUE(topics->tvTopics->isExpanded(all()->index()));
        EXPECT_EQ(selected(), (QStringList{"Парады", "Мосты", "Люди"}));
        topics->btnOk->click();
    });
    // count() reads the integer in the first column, here the id that each new topic got.
    const int bridges = count(QStringLiteral("SELECT id FROM topics WHERE topic = 'Мосты'"));
    const int people = count(QStringLiteral("SELECT id FROM topics WHERE topic = 'Люди'"));
    // The list follows the reversed selection order: Люди, then Мосты under Архитектура (2.), then
    // Парады; if Люди got id 8 and Мосты id 7, it would read '8.;2.7.;3.;'.
    EXPECT_EQ(db->myDocs.value("topic_list").toString(), QStringLiteral("%1.;2.%2.;3.;").arg(people).arg(bridges));
}

TEST_F(TopicChooserKeep, DeleteQuestionsDefaultToNo)
{
    // A topic: the script answers with the box's default button, as Enter would.
    topics->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(topics.get()));
    // Expanding Все loads its children, so Парады exists to be made current.
    topics->tvTopics->expand(all()->index());
    // ClearAndSelect makes Парады both selected and current, and current is the node that delete
    // acts on.
    topics->tvTopics->selectionModel()->setCurrentIndex(child(all(), QStringLiteral("Парады"))->index(),
                                                        QItemSelectionModel::ClearAndSelect);
    topics->N3->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().last().defaultButton, QMessageBox::No);
    // count() reads COUNT(*) here, and one row means the default No kept the topic.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM topics WHERE id = 3")), 1);
    // Closes the chooser before the card is shown.
    topics->reject();

    // The card's picture.
    const int id = addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    const QByteArray png = pngBytes(60, 40);
    addImage(id, png, png);
    openDocs();
    showCard();
    // Page 2 is the picture page, where the delete button acts.
    ASSERT_TRUE(card->PageControl1->requestPage(2));
    card->btnDel->click();
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages().last().text, QStringLiteral("Удалить фотографию?"));
    EXPECT_EQ(dialogs.messages().last().defaultButton, QMessageBox::No);
    // The photo stays, since no answer was scripted and the default is No.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);
}

TEST_F(TopicChooserKeep, EveryMenuItemHasALetterOfItsOwn)
{
    for (QMenu *menu : {topics->TopicPopup, card->pmNewDoc}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        QList<QKeySequence> letters;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // mnemonic() gives Alt plus the letter marked with & in the text, or an empty sequence
            // when no letter is marked.
            const QKeySequence letter = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(letter.isEmpty()) << a->text().toStdString();
            // A letter already seen in the same menu fails; the list starts empty for each menu.
            EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
            letters << letter;
        }
    }
}

TEST_F(TopicChooserKeep, EnterOnAFocusedButtonPressesIt)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showActiveCard();
    // Each case names the button to reach, the dialog result its press must give, and the key to
    // press; Key_Enter is the keypad key, so it is sent with KeypadModifier.
    const struct
    {
        const char *button;
        int result;
        Qt::Key key;
    } cases[] = {{"btnOk", QDialog::Accepted, Qt::Key_Return},
                 {"btnCancel", QDialog::Rejected, Qt::Key_Return},
                 {"btnOk", QDialog::Accepted, Qt::Key_Enter}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        const int result = throughCard([&] {
            // Key events go to the focus widget of the active window, so the chooser must be
            // active before tabbing.
            topics->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(topics.get()));
            // Tab from the tree to the button, as the user moves.
            topics->tvTopics->setFocus(Qt::TabFocusReason);
            auto *button = topics->findChild<QPushButton *>(QLatin1String(c.button));
            // Tab moves on until the target has focus; the loop stops if focus is lost or comes
            // back to the tree.
            while (QApplication::focusWidget() != button && QApplication::focusWidget() != nullptr) {
                QWidget *before = QApplication::focusWidget();
                QTest::keyClick(before, Qt::Key_Tab);
                if (QApplication::focusWidget() == topics->tvTopics)
                    break; // came round without reaching it
            }
            // Fails when no number of Tabs from the tree reaches the button.
            ASSERT_EQ(QApplication::focusWidget(), button);
            QTest::keyClick(button, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        });
        // btnCancel must give Rejected, because Enter presses the focused button and not another
        // one.
        EXPECT_EQ(result, c.result);
    }
}

} // namespace
