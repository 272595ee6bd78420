// Commands on the current row are greyed on an empty list, and the delete question never
// deletes on Enter.
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "store/SampleCatalogue.h"
#include "ui/Shared.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

sample::Document doc(int list, const QString &caption)
{
    return apptest::doc(QStringLiteral("1"), list, caption);
}

class RowCommands : public apptest::MainWindowTest
{
protected:
    QList<QAction *> rowCommands() const
    {
        return {window->N2, window->N1, window->miSelect, window->miRemoveFrom, window->miSelectAll, window->miDelete};
    }
    void expectRowCommands(bool enabled)
    {
        for (QAction *a : rowCommands())
            if (a->isVisible()) { // a hidden action reads as disabled whatever it was given
                EXPECT_EQ(a->isEnabled(), enabled) << a->objectName().toStdString();
            }
        EXPECT_TRUE(window->N4->isEnabled()); // "Показать полный список" is always there to use
    }
};

TEST_F(RowCommands, GreyedWhileTheListIsEmpty)
{
    open();
    expectRowCommands(false);
    // Del on the empty list asks nothing.
    window->MainGrid->setFocus();
    QTest::keyClick(window->MainGrid, Qt::Key_Delete);
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Added elsewhere: the list shows them after F5.
    sample::insertDocuments(db->MyServer, {doc(1, QStringLiteral("Парад")), doc(2, QStringLiteral("Митинг"))});
    window->actRefresh->trigger();
    ASSERT_EQ(db->myDocs.recordCount(), 2);
    expectRowCommands(true);

    // Deleting the rows one by one: the commands grey out with the last one.
    dialogs.answerButton(QMessageBox::Yes);
    window->miDelete->trigger();
    expectRowCommands(true);
    dialogs.answerButton(QMessageBox::Yes);
    window->miDelete->trigger();
    ASSERT_EQ(db->myDocs.recordCount(), 0);
    expectRowCommands(false);
}

TEST_F(RowCommands, ViewOnlyKeepsDeleteOffWhateverTheList)
{
    sample::insertDocuments(db->MyServer, {doc(1, QStringLiteral("Парад"))});
    open();
    expectRowCommands(true);
    db->EnterViewOnly();
    window->miDelete->setEnabled(false); // as the access mode sets it
    window->N4->trigger();
    EXPECT_TRUE(window->N2->isEnabled());
    EXPECT_FALSE(window->miDelete->isEnabled());
}

TEST_F(RowCommands, SelectionWindowGreysRemoveWhenEmpty)
{
    sample::insertDocuments(db->MyServer, {doc(1, QStringLiteral("Парад"))});
    open();
    window->actSelect->trigger();
    TSelectionForm *selection = ui::shared().selectionForm;
    ASSERT_NE(selection, nullptr);
    EXPECT_FALSE(selection->actRemove->isEnabled());
    window->miSelect->trigger();
    EXPECT_TRUE(selection->actRemove->isEnabled());
    selection->actRemove->trigger();
    EXPECT_FALSE(selection->actRemove->isEnabled());
}

TEST_F(RowCommands, TheDeleteQuestionDefaultsToNo)
{
    sample::insertDocuments(db->MyServer, {doc(1, QStringLiteral("Парад"))});
    open();
    window->miDelete->trigger(); // the script answers with the default button
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(db->myDocs.recordCount(), 1);
}

TEST(RealDeleteQuestion, EnterInTheBoxPressesNo)
{
    QtDialogs dialogs;
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return);
    });
    pressed = dialogs.messageBox(QStringLiteral("Вы действительно хотите удалить фотодокумент?"),
                                 QStringLiteral("Удаление"), Dialogs::Icon::Warning,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    EXPECT_EQ(pressed, QMessageBox::No);
}

} // namespace
