// The selection window by keyboard alone: the focus starts in the list, Tab leaves it for every
// button, the keys of the list act on its current document, Shift+F10 opens its menu, F1 its page.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "ui/Help.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets its own catalogue of three documents, ids 11 to 13, with the list column equal to
// the id. All three are added to the form's selection, and the form is shown and active before any
// key is sent.
class SelectionKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("selkeys")));
        for (int id : {11, 12, 13})
            db->MyServer.executeBound(
                QStringLiteral("INSERT INTO documents (id, fnum, onum, dnum, list, caption, media_type, side, date_func) "
                               "VALUES (?, '1', '1', '1', ?, ?, 3, 1, 'N')"),
                {id, id, QStringLiteral("Снимок %1").arg(id)});
        form = std::make_unique<TSelectionForm>(db.get());
        form->AddToSelection(QStringLiteral("11, 12, 13"));
        // The card and viewer hooks are replaced by lambdas that record the first field of the
        // current record at the moment they fire. cards and viewers therefore list, in order, the
        // ids of the rows that the keys acted on.
        form->showCard = [this] { cards << form->mySelect.value(0).toLongLong(); };
        form->showViewer = [this] { viewers << form->mySelect.value(0).toLongLong(); };
        form->show();
        // Keys go to the focus widget, so nothing can be typed until the window is active. A
        // failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        // A menu left open by a test (Shift+F10) would remain the active popup and take the keys
        // of whatever comes next, so it is closed before the form goes.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // The form was built on db.get(), so it is destroyed before the data module it uses.
        form.reset();
        db.reset();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Each key goes to whichever widget holds the focus at that moment, so a sequence of Tabs
        // follows the focus. processEvents lets posted events land before the test checks
        // anything.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), modifiers);
        QApplication::processEvents();
    }
    // The first field of the current record is taken as the document id, the same value the hooks
    // record.
    qint64 currentId() const { return form->mySelect.value(0).toLongLong(); }
    QWidget *buttonOf(QAction *a) const { return form->ToolBar1->widgetForAction(a); }

    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TSelectionForm> form;
    ScriptedDialogs dialogs;
    QList<qint64> cards, viewers;
};

TEST_F(SelectionKeys, FocusStartsInTheListAndTabReachesEveryButton)
{
    ASSERT_EQ(QApplication::focusWidget(), form->grSelection);
    ASSERT_TRUE(form->grSelection->currentIndex().isValid());
    // Home first puts the list on a known row, so Down has a row below it to move to.
    key(Qt::Key_Home);
    const qint64 first = currentId();
    key(Qt::Key_Down);
    EXPECT_NE(currentId(), first) << "the arrows move in the list";
    // The view's current row and the dataset's record number must stay in step, or the keys would
    // act on a document other than the one shown.
    EXPECT_EQ(form->grSelection->currentIndex().row(), form->mySelect.recNo());

    QList<QWidget *> reached;
    // Twelve Tabs are more than the seven controls checked below. A focus chain that never returns
    // to the list therefore ends the loop instead of running forever.
    for (int i = 0; i < 12; ++i) {
        key(Qt::Key_Tab);
        if (QApplication::focusWidget() == form->grSelection)
            break;
        reached << QApplication::focusWidget();
    }
    EXPECT_EQ(QApplication::focusWidget(), form->grSelection) << "Tab comes round to the list";
    for (QAction *a : {form->actNew, form->actOpen, form->actSave, form->actPrint, form->actGallery, form->actRemove})
        EXPECT_TRUE(reached.contains(buttonOf(a))) << a->objectName().toStdString();
    EXPECT_TRUE(reached.contains(form->btnExport));
}

TEST_F(SelectionKeys, EnterOpensTheCardSpaceTheViewerAndDeleteRemoves)
{
    key(Qt::Key_End, Qt::ControlModifier);
    const qint64 last = currentId();
    // Ctrl+End goes to the last of the three rows, and recNo counts from zero, so it is 2.
    ASSERT_EQ(form->mySelect.recNo(), 2);
    key(Qt::Key_Return);
    EXPECT_EQ(cards, QList<qint64>{last});
    // Keypad Enter is a different key from Return and must open the card as well, which makes a
    // second entry in cards.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(cards.size(), 2);
    key(Qt::Key_Space);
    EXPECT_EQ(viewers, QList<qint64>{last});

    // Delete on the last row removes it from the selection, brings the count from 3 to 2 and
    // updates the first status panel. The focus must stay in the list so that the keys go on
    // working.
    key(Qt::Key_Delete);
    EXPECT_FALSE(form->IsInSelection(last));
    EXPECT_EQ(form->mySelect.recordCount(), 2);
    EXPECT_EQ(form->panelText(0), QStringLiteral("Отобрано документов: 2"));
    EXPECT_EQ(QApplication::focusWidget(), form->grSelection);
}

TEST_F(SelectionKeys, ShiftF10OpensTheListMenuAtTheCurrentRow)
{
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_F10, Qt::ShiftModifier);
    // The menu may appear only after queued events. Polling 20 times for 10 ms gives it up to 200
    // ms.
    for (int i = 0; i < 20 && !QApplication::activePopupWidget(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(QApplication::activePopupWidget(), form->pmSelection);
    const QRect row = form->grSelection->visualRect(form->grSelection->currentIndex());
    const QPoint rowOnScreen = form->grSelection->viewport()->mapToGlobal(row.center());
    // The menu's top must lie within two row heights of the current row's centre on screen.
    EXPECT_LT(std::abs(form->pmSelection->pos().y() - rowOnScreen.y()), row.height() * 2);

    // Every item has its letter, none twice; the letter of "Карточка" runs it on the current row.
    QList<QKeySequence> letters;
    for (QAction *a : form->pmSelection->actions()) {
        if (a->isSeparator())
            continue;
        // QKeySequence::mnemonic gives the Alt+letter sequence of the '&'-marked letter in the
        // item's text, or an empty sequence if there is none.
        const QKeySequence letter = QKeySequence::mnemonic(a->text());
        EXPECT_FALSE(letter.isEmpty()) << a->text().toStdString();
        EXPECT_FALSE(letters.contains(letter)) << a->text().toStdString();
        letters << letter;
    }
    // The Cyrillic key with its lower-case text goes straight to the open menu, as a typed
    // mnemonic letter would.
    QTest::sendKeyEvent(QTest::Click, form->pmSelection, Qt::Key(u'К'), QStringLiteral("к"), Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_EQ(cards, QList<qint64>{currentId()});
}

TEST_F(SelectionKeys, AltLettersPressTheCaptionedButtonsAndF1OpensThePage)
{
    // Alt+У: «Удалить», as the button's underlined letter says.
    const qint64 current = currentId();
    // The key goes to the list, not to the button, so the Alt+letter must be handled at window
    // level.
    QTest::sendKeyEvent(QTest::Click, form->grSelection, Qt::Key(u'У'), QStringLiteral("у"), Qt::AltModifier);
    QTest::qWait(300); // a button pressed by its letter shows itself pressed for a moment
    EXPECT_FALSE(form->IsInSelection(current));

    key(Qt::Key_F1);
    // The help window is looked up among the form's children.
    auto *help = form->findChild<THelpFrm *>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Тальвира — Подборки"));
    // Any message box raised during the test would be recorded by the scripted dialogs.
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

} // namespace
