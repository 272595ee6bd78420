// No error thrown while handling an event or a signal ends the program: the year filter walked
// through the real toolbar on a catalogue where it empties the list, and the general guard.
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "app/SearchBar.h"
#include "card/forms/UnitFrm.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "store/SampleCatalogue.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using apptest::doc;

class YearWalk : public apptest::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // No document of the year 2000, the year box's first value.
        sample::insertDocuments(db->MyServer, {doc("1", 1, "a", 1945), doc("1", 2, "b", 1950), doc("2", 1, "c", {})});
        create();
        // The card lives for the whole run and follows the list, as in the program.
        card = std::make_unique<TUnitFrm>();
        card->setDataModule(*db);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        card.reset();
        MainWindowTest::TearDown();
    }

    // Chooses an item of the year list with the keyboard, as a person does.
    void chooseYearOperator(int index)
    {
        QComboBox *box = window->searchBar().cbYear;
        box->setFocus();
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
    }

    std::unique_ptr<TUnitFrm> card;
};

TEST_F(YearWalk, EmptyingTheListAndBackKeepsTheProgramAndTheList)
{
    QTreeView *tree = window->tvNavTree;
    const QModelIndex root = tree->model()->index(0, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(root).center());
    ASSERT_EQ(db->myDocs.recordCount(), 3);

    chooseYearOperator(1); // "равен" 2000: nothing
    EXPECT_EQ(db->myDocs.recordCount(), 0);
    EXPECT_TRUE(window->searchBar().edYear->isVisible());
    chooseYearOperator(0); // "не важен": everything again
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    EXPECT_EQ(window->edAuthor->text(), QString());

    // The year typed digit by digit passes through years with no document, and an empty box.
    chooseYearOperator(1);
    TNumberEdit *year = window->searchBar().edYear;
    year->setFocus();
    year->selectAll();
    QTest::keyClick(year, Qt::Key_Backspace);
    EXPECT_EQ(db->myDocs.recordCount(), 3); // an empty box filters nothing
    for (const QChar c : QStringLiteral("1945")) {
        QTest::keyClicks(year, QString(c));
        QApplication::processEvents();
    }
    EXPECT_EQ(db->myDocs.recordCount(), 1);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), QStringLiteral("a"));
    year->selectAll();
    QTest::keyClick(year, Qt::Key_Backspace);
    QTest::keyClicks(year, QStringLiteral("2"));
    EXPECT_EQ(db->myDocs.recordCount(), 0);
    chooseYearOperator(0);
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    // The grid follows the list's current row.
    EXPECT_EQ(window->MainGrid->currentIndex().row(), db->myDocs.recNo());
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().value(0).text.toStdString();
}

// A receiver that fails, whichever way it was reached: the error shows in the error box, the
// program goes on, and the dataset finished what it was doing.
TEST_F(YearWalk, ErrorsOfSlotsTimersAndHandlersAreShownAndTheProgramGoesOn)
{
    QObject owner;
    const auto fail = [](const char *where) { throw Error(QString::fromLatin1(where)); };

    // A lambda connected straight to a dataset's notice, also one sent while the rows are replaced.
    QObject::connect(&db->myDocs, &store::Dataset::rowsReset, &owner, [&] { fail("rows reset"); });
    QObject::connect(&db->myDocs, &store::Dataset::currentChanged, &owner, [&] { fail("current changed"); });
    window->searchBar().cbYear->setCurrentIndex(3); // "больше" 2000: empties the list
    window->searchBar().cbYear->setCurrentIndex(0);
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    EXPECT_EQ(db->myDocs.recNo(), 0);
    QStringList texts;
    for (const ScriptedDialogs::Call &c : dialogs.messages())
        texts << c.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("rows reset")));
    EXPECT_TRUE(texts.contains(QStringLiteral("current changed")));
    QObject::disconnect(&db->myDocs, nullptr, &owner, nullptr);

    // A timer and a queued call.
    dialogs.clear();
    QTimer::singleShot(0, &owner, [&] { fail("timer"); });
    QMetaObject::invokeMethod(&owner, [&] { fail("queued"); }, Qt::QueuedConnection);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("timer"));
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("queued"));

    // A key handler of a window, reached through real events.
    dialogs.clear();
    class Failing : public QWidget
    {
    protected:
        void keyPressEvent(QKeyEvent *) override { throw std::runtime_error("key"); }
    } widget;
    widget.show();
    QTest::keyClick(&widget, Qt::Key_A);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("key"));
    EXPECT_TRUE(window->isVisible());
}

} // namespace
