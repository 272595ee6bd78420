// The main window as a newcomer meets it on the first day: the keyboard's walk between the
// areas, a status line that tells the truth, the search box's hint, the first column widths,
// and a window that fits the screen it opens on.
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"
#include "TextFit.h"

#include "app/GridColumns.h"
#include "app/MainFrm.h"
#include "app/SearchBar.h"
#include "store/DBMod.h"
#include "store/IniFile.h"
#include "store/Layout.h"
#include "store/SampleCatalogue.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using apptest::doc;
using apptest::kCommon;

class FirstDay : public apptest::MainWindowTest
{
protected:
    void activate()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The names of the widgets the focus visits, pressing Tab (or Shift+Tab) n times from where
    // it is.
    QStringList walk(bool back, int n)
    {
        QStringList names;
        for (int i = 0; i < n; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            names << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-"));
        }
        return names;
    }
};

TEST_F(FirstDay, TabWalksNavigatorSearchListAndDetailsAndShiftTabWalksBack)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "парад"), doc("1", 2, "митинг")});
    open();
    activate();
    window->tvNavTree->setFocus();
    const QStringList forward = {"edSearch", "chbHere", "cbYear", "MainGrid", "edAuthor",
                                 "edLocation", "edAnnotation", "tvNavTree"};
    EXPECT_EQ(walk(false, 8), forward);
    // Tab on the list leaves it: the current row stays where it was.
    window->MainGrid->setFocus();
    const int row = db->myDocs.recNo();
    EXPECT_EQ(walk(false, 1), QStringList{"edAuthor"});
    EXPECT_EQ(db->myDocs.recNo(), row);

    window->tvNavTree->setFocus();
    QStringList back = forward;
    std::reverse(back.begin(), back.end());
    back.removeFirst();
    back << "tvNavTree";
    EXPECT_EQ(walk(true, 8), back);

    // The year box joins the walk when it is shown.
    window->searchBar().cbYear->setCurrentIndex(1);
    window->searchBar().cbYear->setFocus();
    EXPECT_EQ(walk(false, 2), (QStringList{"edYear", "MainGrid"}));
}

TEST_F(FirstDay, DocumentCountIsShownFromTheFirstFillAndFollowsEveryChangeOfTheList)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "парад"), doc("1", 2, "митинг"), doc("2", 1, "парад")});
    open();
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 3"));
    activate();
    SearchBar &bar = window->searchBar();
    bar.edSearch->setFocus();
    bar.edSearch->setText(QStringLiteral("ничего такого"));
    QTest::keyClick(bar.edSearch, Qt::Key_Return);
    ASSERT_EQ(db->myDocs.recordCount(), 0);
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 0"));
    bar.edSearch->setText(QStringLiteral("парад"));
    QTest::keyClick(bar.edSearch, Qt::Key_Return);
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 2"));
    QTest::keyClick(bar.edSearch, Qt::Key_Escape);
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 3"));

    // The year filter and a deletion change the rows listed, and so the count.
    db->MyServer.execute(QStringLiteral("UPDATE documents SET year = 1945 WHERE list = 2"));
    db->myDocs.refresh();
    bar.cbYear->setCurrentIndex(1);
    bar.edYear->setValue(1945);
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 1"));
    bar.cbYear->setCurrentIndex(0);
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 3"));
    dialogs.answerButton(QMessageBox::Yes);
    window->miDelete->trigger();
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 2"));
}

TEST_F(FirstDay, SearchHintIsGreyIsNeverTextAndIsNeverSearchedFor)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "Поиск ... пропавших"), doc("1", 2, "митинг")});
    open();
    activate();
    QLineEdit *box = window->searchBar().edSearch;
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(box->placeholderText(), QStringLiteral("Поиск ..."));
    // Drawn in the hint's colour, unlike the same words typed.
    QLineEdit typed;
    typed.setText(box->placeholderText());
    EXPECT_NE(box->palette().color(QPalette::PlaceholderText), typed.palette().color(QPalette::Text));
    typed.resize(box->size());
    box->clearFocus();
    EXPECT_NE(box->grab().toImage(), typed.grab().toImage());

    // Enter on the empty box (the hint showing) searches nothing: the list keeps every row.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(db->myDocs.filterSQL(), QString());
    EXPECT_EQ(db->myDocs.recordCount(), 2);

    // Typed, emptied and left: the box is empty again, so the hint is back.
    QTest::keyClicks(box, QStringLiteral("abc"));
    EXPECT_EQ(box->text(), QStringLiteral("abc"));
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    window->MainGrid->setFocus();
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_FALSE(box->hasFocus());
}

TEST_F(FirstDay, WithoutStoredWidthsTheTitleTakesTheRoomAndTheDateIsWhole)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "парад")});
    open();
    const QHeaderView *header = window->MainGrid->horizontalHeader();
    const int title = header->sectionSize(4);
    const int date = header->sectionSize(GridColumns::kDateColumn);
    // The configuration's defaults are those of columns 0..4; read one column on they gave the
    // title its minimum (100) and the date its maximum.
    EXPECT_GT(title, 2 * date);
    EXPECT_GT(title, header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3));
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2) + header->sectionSize(3)
                  + title + date,
              window->MainGrid->viewport()->width());

    // The date is never cut, at the smallest and at the largest list font.
    for (int points : {layout::kMinFontSize, layout::kMaxFontSize}) {
        window->applyFontSize(points);
        const int needed = window->MainGrid->fontMetrics().horizontalAdvance(QStringLiteral("сентябрь 1945 г."));
        EXPECT_GT(header->sectionSize(GridColumns::kDateColumn), needed) << points;
    }
}

TEST_F(FirstDay, StoredWidthsAreUsedAsTheyAre)
{
    // The title twice the date's width, column for column as stored.
    const int stored[] = {0, 40, 60, 40, 240, 120};
    for (int c = 1; c <= 5; ++c)
        writeIni(QStringLiteral("Width%1").arg(c), stored[c]);
    open();
    const QHeaderView *header = window->MainGrid->horizontalHeader();
    EXPECT_NEAR(double(header->sectionSize(4)) / header->sectionSize(5), 2.0, 0.1);
    EXPECT_NEAR(double(header->sectionSize(2)) / header->sectionSize(1), 1.5, 0.15);
}

struct FitCase
{
    const char *name;
    QRect wanted;
    QRect available;
    QRect expected;
};

TEST(ScreenFit, StoredPlacesAreFittedToTheScreen)
{
    const QSize minimum(700, 450);
    const FitCase cases[] = {
        {"fits: unchanged", {100, 50, 787, 570}, {0, 0, 1920, 1040}, {100, 50, 787, 570}},
        {"from a 1920 screen on 1024x768", {200, 100, 1900, 1000}, {0, 0, 1024, 728}, {0, 0, 1024, 728}},
        {"off the right and bottom", {1500, 900, 787, 570}, {0, 0, 1366, 728}, {579, 158, 787, 570}},
        {"off the left and top", {-600, -300, 787, 570}, {0, 0, 1366, 728}, {0, 0, 787, 570}},
        {"a second screen's area", {0, 0, 787, 570}, {1920, 0, 1366, 768}, {1920, 0, 787, 570}},
        {"a panel above the area", {10, 0, 787, 570}, {0, 32, 1366, 736}, {10, 32, 787, 570}},
        {"screen below the minimum", {50, 50, 787, 570}, {0, 0, 640, 400}, {0, 0, 700, 450}},
        {"tiny stored size", {10, 10, 20, 20}, {0, 0, 1024, 768}, {10, 10, 700, 450}},
        {"no screen known", {-50, 10, 800, 600}, {}, {-50, 10, 800, 600}},
    };
    for (const FitCase &c : cases)
        EXPECT_EQ(layout::fitToScreen(c.wanted, minimum, c.available), c.expected) << c.name;
}

TEST_F(FirstDay, WindowStoredOnALargerScreenOpensInsideThisOne)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    writeIni(QStringLiteral("Width"), available.width() + 1200);
    writeIni(QStringLiteral("Height"), available.height() + 900);
    open();
    EXPECT_TRUE(available.contains(window->frameGeometry())) << window->frameGeometry().width() << "x"
                                                              << window->frameGeometry().height();
}

TEST_F(FirstDay, SideDetailsGrowWithTheWindow)
{
    writeIni(QStringLiteral("Details"), 2);
    open();
    ASSERT_TRUE(window->actRight->isChecked());
    window->resize(700, 450);
    QApplication::processEvents();
    const int narrow = window->pnDetails->width();
    window->resize(1400, 450);
    QApplication::processEvents();
    EXPECT_GT(window->pnDetails->width(), narrow + 20);
    EXPECT_GT(window->MainGrid->width(), window->pnDetails->width());
}

class FirstDayFonts : public FirstDay, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        font.emplace(GetParam());
        FirstDay::SetUp();
    }
    void TearDown() override
    {
        FirstDay::TearDown();
        font.reset();
    }
    std::optional<ScopedFontSize> font;
};

TEST_P(FirstDayFonts, TextsAndDatesReadWholeInBothDetailsLayouts)
{
    sample::Document d = doc("1", 1, "парад");
    d.month = 8;
    d.year = 1945;
    d.author = QStringLiteral("Иванов");
    sample::insertDocuments(db->MyServer, {d});
    writeIni(QStringLiteral("FontSize"), GetParam());
    open();
    for (QAction *details : {window->actBottom, window->actRight}) {
        details->trigger();
        // The narrowest window for the bottom layout; the side one from the window's first size.
        const QSize smallest = details == window->actBottom ? window->minimumSize() : QSize(787, 570);
        for (QSize size : {smallest, QSize(1024, 700)}) {
            window->resize(size);
            QApplication::processEvents();
            EXPECT_EQ(cutOrCrowdedTexts(*window).join(QLatin1Char(10)).toStdString(), "") << details->text().toStdString() << " " << size.width();
            const QHeaderView *header = window->MainGrid->horizontalHeader();
            const QString date = window->MainGrid->model()->index(0, GridColumns::kDateColumn).data().toString();
            ASSERT_TRUE(date.startsWith(QStringLiteral("август 1945"))) << date.toStdString();
            EXPECT_GT(header->sectionSize(GridColumns::kDateColumn), window->MainGrid->fontMetrics().horizontalAdvance(date));
            // ... and it is in view, not past the grid's right edge.
            EXPECT_LE(header->sectionViewportPosition(GridColumns::kDateColumn) + header->sectionSize(GridColumns::kDateColumn),
                      window->MainGrid->viewport()->width())
                << details->text().toStdString() << " " << size.width() << " sum " << header->length() << " offset "
                << header->offset();
            if (qEnvironmentVariableIsSet("TALVIRA_GRAB_DIR"))
                window->grab().save(QStringLiteral("%1/main-%2-%3-%4.png")
                                        .arg(qEnvironmentVariable("TALVIRA_GRAB_DIR"))
                                        .arg(GetParam())
                                        .arg(details->objectName())
                                        .arg(size.width()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FirstDayFonts, ::testing::Values(layout::kMinFontSize, layout::kMaxFontSize));

} // namespace
