// What the keyboard-only walk of a working day found in the main window and the advanced search:
// the search bar's and the details' fields by Alt and their letter, F1 in the advanced search.
#include "AltLetter.h"
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/AdvSearchForm.h"
#include "app/MainFrm.h"
#include "app/SearchBar.h"
#include "store/DBMod.h"
#include "ui/Help.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testkeys::altLetter;

class MainFieldKeys : public apptest::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(MainFieldKeys, AltAndTheLetterReachTheSearchBarAndTheDetails)
{
    const struct
    {
        QChar letter;
        QWidget *field;
    } cases[] = {{u'Г', window->searchBar().cbYear}, {u'А', window->edAuthor}, {u'М', window->edLocation},
                 {u'Т', window->edAnnotation}};
    for (const auto &c : cases) {
        window->MainGrid->setFocus();
        altLetter(c.letter);
        EXPECT_EQ(QApplication::focusWidget(), c.field) << QString(c.letter).toStdString();
    }
    // The check box is pressed by its letter, as by a click (Qt shows the press for a moment).
    window->MainGrid->setFocus();
    const bool here = window->searchBar().chbHere->isChecked();
    altLetter(u'Р', 300);
    EXPECT_NE(window->searchBar().chbHere->isChecked(), here);

    // The letter's mark is not read out as part of a name.
    for (QWidget *w : {static_cast<QWidget *>(window->searchBar().chbHere), static_cast<QWidget *>(window->edAuthor),
                       static_cast<QWidget *>(window->searchBar().cbYear)})
        EXPECT_FALSE(w->accessibleName().contains(u'&')) << w->accessibleName().toStdString();

    // None of these letters is a menu's.
    QSet<QChar> menus;
    for (QAction *a : window->menuBar()->actions())
        if (const qsizetype at = a->text().indexOf(u'&'); at >= 0)
            menus.insert(a->text().at(at + 1).toUpper());
    for (const auto &c : cases)
        EXPECT_FALSE(menus.contains(c.letter)) << QString(c.letter).toStdString();
    EXPECT_FALSE(menus.contains(u'Р'));
}

class AdvSearchHelp : public ::testing::Test
{
protected:
    void SetUp() override { db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("ashelp"))); }
    void TearDown() override { db.reset(); }
    std::unique_ptr<TDBMod> db;
    ScriptedDialogs dialogs;
};

TEST_F(AdvSearchHelp, F1OpensTheMainWindowsPageThatTellsTheSearch)
{
    TAdvSearchForm form;
    form.setDataModule(*db);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_F1);
    QApplication::processEvents();
    auto *help = form.findChild<THelpFrm *>();
    ASSERT_NE(help, nullptr) << "F1 opened no help";
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Тальвира — главное окно"));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
}

} // namespace
