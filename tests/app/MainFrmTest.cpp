// The main window driven as a person would: the layout it reads and writes, the navigator,
// the title-click order, the searches and the list commands, on a real catalogue.
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/AdvSearchForm.h"
#include "app/DocumentList.h"
#include "app/MainFrm.h"
#include "app/MainStatusBar.h"
#include "app/Navigator.h"
#include "ui/NumberEdit.h"
#include "app/SearchBar.h"
#include "images/ImageStore.h"
#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "store/IniFile.h"
#include "store/SampleCatalogue.h"
#include "publish/forms/SelectionForm.h"
#include "ui/Help.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using apptest::kCommon;

// Takes the URLs that would go to the browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // The last URL passed to open; it stays empty when nothing was sent to the browser.
    QUrl url;
public slots:
    // QDesktopServices::setUrlHandler calls this slot by its name with the URL it would have
    // opened.
    void open(const QUrl &u) { url = u; }
};

namespace {

using apptest::doc;

TEST(NumberEdit, EmptyMeansNoValueAndTypingStaysInRange)
{
    // The range limits what typing can give and where stepping stops.
    TNumberEdit day;
    day.setRange(1, 31);
    // An empty box has no value: value() returns an empty optional, not zero.
    EXPECT_FALSE(day.value());
    day.setFocus();
    QTest::keyClicks(&day, QStringLiteral("4"));
    EXPECT_EQ(day.value(), 4);
    // A keystroke that would take the number past the maximum is refused, and the earlier value
    // stays.
    QTest::keyClicks(&day, QStringLiteral("5")); // 45 is past the range: refused
    EXPECT_EQ(day.value(), 4);
    QTest::keyClicks(&day, QStringLiteral("x"));
    EXPECT_EQ(day.value(), 4);
    day.clear();
    EXPECT_FALSE(day.value());
    // With no value there is nothing to step from, so the first step gives the range's minimum.
    day.stepBy(1); // from empty the first step gives the minimum
    EXPECT_EQ(day.value(), 1);
    day.setValue(31);
    day.stepBy(1);
    // Stepping at the maximum stays at 31 and does not wrap.
    EXPECT_EQ(day.value(), 31);
    day.setValue(std::nullopt);
    EXPECT_TRUE(day.text().isEmpty());
}

// Helpers over the main-window fixture for reaching navigator nodes, reading the list as the
// dataset holds it, counting server statements and working the grid's titles.
class MainWindow : public apptest::MainWindowTest
{
protected:
    QStandardItemModel &tree() const { return window->navigator().model(); }
    // Walks from the model's invisible root: node({0, 0, 1}) is the root node's first child's
    // second child. A row past the end gives an invalid index.
    QModelIndex node(std::initializer_list<int> path) const
    {
        QModelIndex i;
        for (int row : path)
            i = tree().index(row, 0, i);
        return i;
    }
    QStringList childTexts(const QModelIndex &parent) const
    {
        QStringList out;
        for (int r = 0; r < tree().rowCount(parent); ++r)
            out << tree().index(r, 0, parent).data().toString();
        return out;
    }
    void expand(const QModelIndex &i) { window->tvNavTree->expand(i); }
    void select(const QModelIndex &i) { window->tvNavTree->setCurrentIndex(i); }
    // A counter of the window's connection: "Com_select", "Rows_sent", ...
    qint64 sessionStatus(const char *name) const
    {
        // MySQL gives the counter as a name and a value; column 1 is the value. The fixed -1 when
        // no row comes back keeps a wrong name from reading as zero.
        store::Result r = db->MyServer.query(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QLatin1String(name)));
        return r.next() ? r.integer(1) : -1;
    }
    // Statements that read rows, sent so far on the window's connection.
    qint64 selects() const { return sessionStatus("Com_select"); }
    // The list's column of a field, top to bottom as shown.
    QStringList column(const char *field) const
    {
        // The dataset is read directly, in its current order, which is the order the grid shows.
        const store::Dataset &docs = db->myDocs;
        QStringList out;
        const int c = docs.fieldIndex(QLatin1String(field));
        for (int r = 0; r < docs.recordCount(); ++r)
            out << docs.valueAt(r, c).toString();
        return out;
    }
    void type(QWidget *w, const QString &text, Qt::Key key)
    {
        w->setFocus();
        // A line edit gets its whole text at once before the key, so the key's handler sees the
        // full text; other widgets only get the key.
        if (auto *line = qobject_cast<QLineEdit *>(w))
            line->setText(text);
        QTest::keyClick(w, key);
    }
    void clickTitle(int column)
    {
        QHeaderView *header = window->MainGrid->horizontalHeader();
        // The middle of the section in viewport coordinates, so the click lands on that title even
        // when the header is scrolled.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
};

// With no stored layout the window opens at 787 x 570, with the navigator 180 pixels wide, the
// details at the bottom and a font of 9. Closing writes all of these.
TEST_F(MainWindow, WithoutConfigurationFileUsesTheDefaultsAndWritesThemAtClosing)
{
    open();
    EXPECT_EQ(window->size(), QSize(787, 570));
    EXPECT_TRUE(window->actNavigator->isChecked());
    EXPECT_TRUE(window->tvNavTree->isVisible());
    EXPECT_EQ(window->Splitter1->sizes().value(0), 180);
    EXPECT_TRUE(window->actBottom->isChecked());
    EXPECT_EQ(window->fontSize(), 9);
    EXPECT_EQ(window->tvNavTree->font().pointSize(), 9);
    EXPECT_TRUE(window->actFontUp->isEnabled());
    EXPECT_TRUE(window->actFontDown->isEnabled());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Тальвира"));
    EXPECT_EQ(window->MainGrid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Заголовок"));
    // The columns fill the grid's width within their bounds.
    const QHeaderView *header = window->MainGrid->horizontalHeader();
    int total = 0;
    // Per-column bounds for the six columns. Column 4, the title, takes what the others leave, so
    // its upper bound is only a large number.
    const int mins[] = {45, 0, 40, 25, 100, 0};
    const int maxs[] = {75, 60, 85, 50, 100000, 130};
    for (int c = 0; c < 6; ++c) {
        total += header->sectionSize(c);
        EXPECT_GE(header->sectionSize(c), mins[c]) << c;
        EXPECT_LE(header->sectionSize(c), maxs[c]) << c;
    }
    // The widths add up to the viewport exactly, so the grid neither scrolls sideways nor leaves a
    // gap.
    EXPECT_EQ(total, window->MainGrid->viewport()->width());

    window->close();
    EXPECT_EQ(readIni(QStringLiteral("Width")), 787);
    EXPECT_EQ(readIni(QStringLiteral("Height")), 570);
    // 1 stands for the details at the bottom; DetailsByScreen shows 2 for the details at the side.
    EXPECT_EQ(readIni(QStringLiteral("Details")), 1);
    EXPECT_EQ(readIni(QStringLiteral("FontSize")), 9);
    EXPECT_EQ(readIni(QStringLiteral("NavVisible")), 1);
    // Width1 to Width5 hold the widths of the first five columns.
    for (int c = 1; c <= 5; ++c)
        EXPECT_GT(readIni(QStringLiteral("Width%1").arg(c)), 0) << c;
}

TEST_F(MainWindow, StoredLayoutIsReadBack)
{
    // Within the offscreen screen (800 x 600): larger sizes are bounded by the screen.
    writeIni(QStringLiteral("Width"), 760);
    // A stored size within the screen is used as it is.
    writeIni(QStringLiteral("Height"), 560);
    writeIni(QStringLiteral("NavVisible"), 0);
    writeIni(QStringLiteral("Details"), 0);
    writeIni(QStringLiteral("FontSize"), 11);
    open();
    EXPECT_EQ(window->size(), QSize(760, 560));
    EXPECT_FALSE(window->tvNavTree->isVisible());
    EXPECT_FALSE(window->actNavigator->isChecked());
    // A stored 0 for Details checks the hide command and hides the details panel.
    EXPECT_TRUE(window->actHide->isChecked());
    EXPECT_FALSE(window->pnDetails->isVisible());
    EXPECT_EQ(window->edAnnotation->font().pointSize(), 11);
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("Details")), 0);
    EXPECT_EQ(readIni(QStringLiteral("NavVisible")), 0);
    // Stored settings that were read are written back unchanged at closing.
    EXPECT_EQ(readIni(QStringLiteral("FontSize")), 11);
}

struct ScreenCase
{
    // The screen size the window opens on.
    QSize screen;
    // Whether the details should go beside the list, with a horizontal splitter, rather than below
    // it.
    bool side;
    // The Details value written at closing once the choice is made.
    int written;
};

class DetailsByScreen : public MainWindow, public ::testing::WithParamInterface<ScreenCase>
{};

TEST_P(DetailsByScreen, UnknownStoredLayoutIsChosenByTheScreenShape)
{
    // 5 is none of the stored layouts the other cases use, so the window chooses by the screen. A
    // wide 1920 x 1080 screen puts the details at the side and writes 2; 1024 x 768 puts them
    // below and writes 1.
    writeIni(QStringLiteral("Details"), 5);
    open(GetParam().screen);
    // The checks follow FormActivate, which runs here directly.
    window->FormActivate();
    EXPECT_EQ(window->actRight->isChecked(), GetParam().side);
    EXPECT_EQ(window->actBottom->isChecked(), !GetParam().side);
    EXPECT_EQ(window->Splitter3->orientation(), GetParam().side ? Qt::Horizontal : Qt::Vertical);
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("Details")), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Screens, DetailsByScreen,
                         ::testing::Values(ScreenCase{{1920, 1080}, true, 2}, ScreenCase{{1024, 768}, false, 1}));

TEST_F(MainWindow, FontCommandsStopAtTheirLimits)
{
    // 13 is the largest size: the up command does nothing and is disabled.
    writeIni(QStringLiteral("FontSize"), 13);
    open();
    window->actFontUp->trigger();
    EXPECT_EQ(window->fontSize(), 13);
    EXPECT_FALSE(window->actFontUp->isEnabled());
    window->actFontDown->trigger();
    EXPECT_EQ(window->fontSize(), 12);
    EXPECT_TRUE(window->actFontUp->isEnabled());
    // The size reaches the navigator and the detail fields, not only the list.
    EXPECT_EQ(window->tvNavTree->font().pointSize(), 12);
    EXPECT_EQ(window->edAuthor->font().pointSize(), 12);
    QApplication::processEvents();
    // Read after the events are processed, so the header has been laid out for 12.
    const int headerHeight = window->MainGrid->horizontalHeader()->height();
    for (int i = 0; i < 6; ++i)
        window->actFontDown->trigger();
    EXPECT_EQ(window->fontSize(), 8);
    EXPECT_FALSE(window->actFontDown->isEnabled());
    QApplication::processEvents();
    EXPECT_LT(window->MainGrid->horizontalHeader()->height(), headerHeight); // the captions follow the font
}

TEST_F(MainWindow, StartupFailureShowsTheMessageClosesAndKeepsTheStoredLayout)
{
    writeIni(QStringLiteral("Width"), 1000);
    // Set before open, so the window starts against a connection that fails.
    db->ConnectFailed = true;
    open();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Не удается подключиться к базе данных. Дальнейшая работа невозможна!"));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Внимание"));
    // The window closes only once the event loop runs, so it is still shown until events are
    // processed.
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    // The stored width of 1000 stays; a start that failed writes no layout.
    EXPECT_EQ(readIni(QStringLiteral("Width")), 1000);
}

// An empty catalogue gives the root node with no placeholder under it, since there are no fonds to
// read.
TEST_F(MainWindow, EmptyCatalogueHasOnlyTheRoot)
{
    open();
    ASSERT_EQ(tree().rowCount(), 1);
    EXPECT_EQ(node({0}).data().toString(), QStringLiteral("Все фонды"));
    EXPECT_EQ(tree().rowCount(node({0})), 0);
    select(node({0}));
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 0"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Все фонды — Тальвира"));
    // Commands on the current row do nothing on an empty list.
    QSignalSpy card(window.get(), &TMainFrm::cardRequested);
    // Open-card and delete on an empty list send no signal and ask no question.
    window->N2Click();
    window->miDeleteClick();
    EXPECT_EQ(card.count(), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(MainWindow, NavigatorLevelsCaptionsAndOrder)
{
    // The rows are inserted out of order, so every order checked below comes from the navigator
    // and the list and not from the insertion. Fonds come out as "1", "Р-2", "Р-10", and units as
    // "2а", "5", "10".
    sample::insertDocuments(db->MyServer,
                            {doc("1", "2", "10", 1, "d"), doc("1", "2", "5", 2, "b"), doc("1", "2", "5", 1, "a"),
                             doc("1", "1", "1", 1, "x"), doc("1", "2", "2а", 1, "c"), doc("Р-10", "1", "1", 1, "r10"),
                             doc("Р-2", "1", "1", 1, "r2")});
    open();
    // 7 documents: the whole catalogue, which the root shows.
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 7")); // counted from the first fill
    EXPECT_EQ(db->myDocs.recordCount(), 7);
    const QModelIndex root = node({0});
    EXPECT_EQ(childTexts(root), (QStringList{"Ф.1", "Ф.Р-2", "Ф.Р-10"}));
    // Unread fonds and inventories carry one empty placeholder child.
    EXPECT_EQ(childTexts(node({0, 0})), QStringList{QString()});

    expand(node({0, 0}));
    EXPECT_EQ(childTexts(node({0, 0})), (QStringList{"Оп.1", "Оп.2"}));
    expand(node({0, 0, 1}));
    EXPECT_EQ(childTexts(node({0, 0, 1})), (QStringList{"Д.2а", "Д.5", "Д.10"}));
    // A unit has nothing below it, so it gets no placeholder and no expander.
    EXPECT_EQ(tree().rowCount(node({0, 0, 1, 1})), 0); // units have no placeholder

    const qint64 before = selects();
    select(node({0, 0, 1, 1}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ф.1. Оп.2. Д.5 — Тальвира"));
    EXPECT_EQ(window->CurrentFond, QStringLiteral("1"));
    EXPECT_EQ(window->CurrentOpis, QStringLiteral("2"));
    EXPECT_EQ(window->CurrentUnit, QStringLiteral("5"));
    // Within a unit the rows follow the sheet: "a" is sheet 1 and "b" sheet 2.
    EXPECT_EQ(column("caption"), (QStringList{"a", "b"}));
    // A unit's documents are read whole with the list: one statement, and the thumbnail's.
    EXPECT_EQ(selects() - before, 2);
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 2"));

    const qint64 beforeInventory = selects();
    select(node({0, 0, 1}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ф.1. Оп.2 — Тальвира"));
    EXPECT_TRUE(window->CurrentUnit.isEmpty());
    // An inventory sorts by unit_id, dnum and list: "c" in unit 2а, then "a" and "b" in unit 5 by
    // sheet, then "d" in unit 10.
    EXPECT_EQ(column("caption"), (QStringList{"c", "a", "b", "d"}));
    // So are an inventory's.
    EXPECT_EQ(selects() - beforeInventory, 2);

    select(node({0, 0}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ф.1 — Тальвира"));
    // Fond 1 holds five of the seven documents; the two Р fonds hold one each.
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 5"));

    select(node({0}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Все фонды — Тальвира"));
    EXPECT_TRUE(window->CurrentFond.isEmpty());
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 7"));
}

TEST_F(MainWindow, AnInventoryOfManyDocumentsIsReadByTheListsColumnsOnly)
{
    // Counted when its fond is expanded: more documents than are read whole at once.
    constexpr int kDocuments = store::Dataset::kFewRows + 100;
    QStringList values;
    for (int i = 1; i <= kDocuments; ++i)
        values << QStringLiteral("('1', '1', '1', %1, 'c%1', 1, 1, 1)").arg(i);
    values << QStringLiteral("('1', '2', '1', 1, 'other', 1, 2, 1)");
    db->MyServer.execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, caption, fond_id, opis_id, unit_id) VALUES ")
                         + values.join(QLatin1Char(',')));
    open();
    expand(node({0, 0}));
    ASSERT_EQ(childTexts(node({0, 0})), (QStringList{"Оп.1", "Оп.2"}));
    const qint64 before = sessionStatus("Rows_sent");
    select(node({0, 0, 0}));
    EXPECT_EQ(db->myDocs.recordCount(), kDocuments);
    // Each document's key and list columns once, the rows the grid shows whole: no whole rows
    // read first only to be read again.
    EXPECT_LT(sessionStatus("Rows_sent") - before, kDocuments + 300);
    // The last caption is the highest sheet, so the whole inventory is in the list and in sheet
    // order.
    EXPECT_EQ(column("caption").constLast(), QStringLiteral("c%1").arg(kDocuments));

    const qint64 beforeSmall = selects();
    select(node({0, 0, 1}));
    EXPECT_EQ(column("caption"), QStringList{"other"});
    // An inventory under the threshold is read whole again: one statement for its rows and one for
    // the thumbnail.
    EXPECT_EQ(selects() - beforeSmall, 2); // the small one's whole rows, and the thumbnail
}

TEST_F(MainWindow, SmallSampleGivesFondsDatesAndTopics)
{
    // fillSmallSample returns the number of documents it inserted.
    EXPECT_EQ(sample::fillSmallSample(db->MyServer), 12);
    open();
    // Р fonds sort by their number, 1, 2, 10, and the fond "12" comes after them.
    EXPECT_EQ(childTexts(node({0})), (QStringList{"Ф.Р-1", "Ф.Р-2", "Ф.Р-10", "Ф.12"}));
    select(node({0, 0}));
    // The date column holds display text: a full date or a month written out.
    EXPECT_EQ(column("custom_date").first(), QStringLiteral("09.05.1945"));
    EXPECT_TRUE(column("custom_date").contains(QStringLiteral("август 1947 г.")));
    window->actTopics->trigger();
    // Topics mode replaces the tree with the rubrics under their own root.
    EXPECT_EQ(childTexts({}), QStringList{"Все рубрики"});
    expand(node({0}));
    EXPECT_EQ(childTexts(node({0})), (QStringList{"Город", "События", "Люди"}));
    select(node({0, 1}));
    // The second rubric's documents: the sample holds four under it.
    EXPECT_EQ(db->myDocs.recordCount(), 4);
}

TEST_F(MainWindow, LongAndQuotedShelfMarksAreFoundWhole)
{
    // "12345678901" and "1234567890" share their first ten characters; the third fond mixes an
    // apostrophe, a double quote and a backslash across all three shelf marks.
    sample::insertDocuments(db->MyServer, {doc("12345678901", "1", "1", 1, "long"), doc("1234567890", "9", "9", 1, "ten"),
                                           doc("1'2", "о\"п", "д\\1", 1, "quoted")});
    open();
    const QStringList fonds = childTexts(node({0}));
    // Looked up by text, as the place of a long fond among the others is not fixed.
    const int longRow = int(fonds.indexOf(QStringLiteral("Ф.12345678901")));
    ASSERT_GE(longRow, 0) << fonds.join(',').toStdString();
    expand(node({0, longRow}));
    EXPECT_EQ(childTexts(node({0, longRow})), QStringList{"Оп.1"});
    select(node({0, longRow}));
    // Only "long" is found; the ten-character fond's document is not included.
    EXPECT_EQ(column("caption"), QStringList{"long"});

    const int quotedRow = int(fonds.indexOf(QStringLiteral("Ф.1'2")));
    ASSERT_GE(quotedRow, 0);
    expand(node({0, quotedRow}));
    expand(node({0, quotedRow, 0}));
    EXPECT_EQ(childTexts(node({0, quotedRow, 0})), QStringList{"Д.д\\1"});
    select(node({0, quotedRow, 0, 0}));
    EXPECT_EQ(column("caption"), QStringList{"quoted"});
    // The title shows the shelf marks with their quotes and backslash as they are.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ф.1'2. Оп.о\"п. Д.д\\1 — Тальвира"));
}

// The selection window with an unsaved addition is asked first when the main window closes; its
// answer decides whether the close goes ahead.
TEST_F(MainWindow, ClosingAsksAboutAnOpenUnsavedSelectionFirst)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "a")});
    open();
    TSelectionForm selection(db.get());
    // The shared pointer lets the main window find the open selection. It is cleared when the test
    // ends, even after a failed assertion, before the local form is destroyed.
    ui::shared().selectionForm = &selection;
    struct Unregister
    {
        ~Unregister() { ui::shared().selectionForm = nullptr; }
    } unregister;
    // An addition to the selection, not saved yet, so closing has something to ask about.
    selection.AddToSelection(QStringLiteral("1"));
    selection.show();

    dialogs.answerButton(QMessageBox::Cancel);
    EXPECT_FALSE(window->close()) << "Cancel in the selection's question keeps the program running";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(selection.isVisible());
    EXPECT_EQ(readIni(QStringLiteral("Width")), -1) << "no layout written for a close that did not happen";

    // No discards the selection: both windows close. Each close attempt asked once, so two
    // messages in all.
    dialogs.answerButton(QMessageBox::No);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(selection.isVisible());
    EXPECT_EQ(dialogs.messages().size(), 2);
}

TEST_F(MainWindow, SelectNavigatorUnitFindsOrAddsTheNodes)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "a"), doc("1", "1", "2", 1, "b")});
    open();
    // Every node on the way is already in the catalogue; the inventory is read on the way, and the
    // units are not added a second time.
    window->SelectNavigatorUnit(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(childTexts(node({0, 0, 0})), (QStringList{"Д.1", "Д.2"})); // read, not duplicated
    EXPECT_EQ(window->tvNavTree->currentIndex(), node({0, 0, 0, 1}));
    EXPECT_EQ(column("caption"), QStringList{"b"});

    // A unit the tree has not seen: its nodes are added and chosen.
    sample::insertDocuments(db->MyServer, {doc("7", "3", "9", 1, "new")});
    // A fond that was inserted after the tree was read: its fond, inventory and unit nodes are
    // added under the root and the unit is chosen.
    window->SelectNavigatorUnit(QStringLiteral("7"), QStringLiteral("3"), QStringLiteral("9"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ф.7. Оп.3. Д.9 — Тальвира"));
    EXPECT_EQ(column("caption"), QStringList{"new"});
    EXPECT_EQ(childTexts(node({0})), (QStringList{"Ф.1", "Ф.7"}));
}

TEST_F(MainWindow, TitleClickOrderOutlastsANewFond)
{
    // Captions differ in case and include "ё", so the order shows how case and letters compare.
    // Fond 1 has unit 1 with sheets 1 and 2 and unit 2 with sheet 1; fond 2 has unit 1 with sheets
    // 1 to 3.
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "Вокзал"), doc("1", "1", "2", 1, "антенна"),
                                           doc("1", "1", "1", 2, "Башня"), doc("2", "1", "1", 1, "ёлка"),
                                           doc("2", "1", "1", 2, "Дом"), doc("2", "1", "1", 3, "Арка")});
    open();
    select(node({0, 0}));
    clickTitle(4); // "Заголовок", down marker
    // The order does not depend on case: "антенна" before "Башня".
    EXPECT_EQ(column("caption"), (QStringList{"антенна", "Башня", "Вокзал"}));
    EXPECT_EQ(window->MainGrid->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    select(node({0, 1}));
    // The order chosen by clicking stays when another fond is chosen.
    EXPECT_EQ(column("caption"), (QStringList{"Арка", "Дом", "ёлка"}));
    clickTitle(4); // up marker
    EXPECT_EQ(column("caption"), (QStringList{"ёлка", "Дом", "Арка"}));
    clickTitle(5); // "Дата" does not sort
    EXPECT_EQ(column("caption"), (QStringList{"ёлка", "Дом", "Арка"}));
    // The sort marker also stays on the title column after the click on the date.
    EXPECT_EQ(window->MainGrid->horizontalHeader()->sortIndicatorSection(), 4);

    select(node({0}));
    clickTitle(2); // "Д.": units ascending, sheets within a unit too
    // Sorted by unit_id and then by list, the unit 1 rows of both fonds mix by sheet (1, 1, 2, 2,
    // 3), then the one sheet of unit 2 follows.
    EXPECT_EQ(column("list"), (QStringList{"1", "1", "2", "2", "3", "1"}));
    clickTitle(2); // up marker: sheets reverse, units stay ascending
    EXPECT_EQ(column("dnum"), (QStringList{"1", "1", "1", "1", "1", "2"}));
    // Descending applies to the sheet alone: the unit 1 rows run 3, 2, 2, 1, 1, and unit 2 stays
    // last.
    EXPECT_EQ(column("list"), (QStringList{"3", "2", "2", "1", "1", "1"}));
}

TEST_F(MainWindow, TopicsModeFiltersByRubricAndDeeperTopic)
{
    // insertTopic returns the new topic's id, and the next topic names it as its parent.
    const qint64 all = sample::insertTopic(db->MyServer, QStringLiteral("Все"), 0);
    const qint64 city = sample::insertTopic(db->MyServer, QStringLiteral("Город"), all);
    const qint64 streets = sample::insertTopic(db->MyServer, QStringLiteral("Улицы"), city);
    // A topic list writes the path of ids, each followed by a dot, and ends with ";". For example,
    // a city id of 2 and a streets id of 3 give "2.;" and "2.3.;".
    const QString inCity = QString::number(city) + QStringLiteral(".;");
    const QString inStreets = QStringLiteral("%1.%2.;").arg(city).arg(streets);
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "city", {}, inCity),
                                           doc("1", "1", "1", 2, "street", {}, inStreets),
                                           doc("1", "1", "1", 3, "none")});
    open();
    select(node({0, 0}));
    // Kept to show that choosing topics later leaves the title as it was.
    const QString caption = window->windowTitle();

    window->actTopics->trigger();
    EXPECT_TRUE(window->actTopics->isChecked());
    EXPECT_FALSE(window->actFonds->isChecked());
    // In topics mode the tree's single top row is the root topic.
    EXPECT_EQ(childTexts({}), QStringList{"Все"});
    expand(node({0}));
    EXPECT_EQ(childTexts(node({0})), QStringList{"Город"});
    expand(node({0, 0}));
    EXPECT_EQ(childTexts(node({0, 0})), QStringList{"Улицы"});
    expand(node({0, 0, 0}));
    // Expanding a topic that has no subtopics removes its placeholder and leaves no children.
    EXPECT_EQ(tree().rowCount(node({0, 0, 0})), 0); // a leaf loses its placeholder

    select(node({0, 0}));
    // A rubric at level 1 lists the documents with that rubric at the start of their topic list,
    // the deeper topic's included.
    EXPECT_EQ(column("caption"), (QStringList{"city", "street"}));
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 2"));
    select(node({0, 0, 0}));
    EXPECT_EQ(column("caption"), QStringList{"street"});
    // A topic narrows the list but does not change the navigator's position, so the title and
    // CurrentFond keep fond 1.
    EXPECT_EQ(window->windowTitle(), caption); // the caption and position stay
    EXPECT_EQ(window->CurrentFond, QStringLiteral("1"));

    // The full-list command lists all three documents, "none" included, though topics mode is on.
    window->N4->trigger(); // the first top-level topic: the whole catalogue
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 3"));

    window->actFonds->trigger();
    EXPECT_EQ(childTexts({}), QStringList{"Все фонды"});
}

TEST_F(MainWindow, FullListClearsNarrowingEvenWithTheNavigatorHidden)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "a", 1940), doc("2", "1", "1", 1, "b", 1950)});
    open();
    select(node({0, 0}));
    // Index 3 is "greater than", so 1945 excludes both documents of fond 1; the list is empty
    // before the navigator is hidden.
    window->searchBar().cbYear->setCurrentIndex(3);
    window->searchBar().edYear->setValue(1945);
    window->actNavigator->trigger();
    EXPECT_FALSE(window->tvNavTree->isVisible());
    EXPECT_EQ(db->myDocs.recordCount(), 0);
    const qint64 before = selects();
    // The full list is given while the navigator is hidden.
    window->N4->trigger();
    EXPECT_EQ(db->myDocs.recordCount(), 2);
    // The whole list kept from the start, in the root's order, is not read again: only what its
    // first row shows is (reading the list twice took nine statements, once four).
    EXPECT_EQ(selects() - before, 3);
    // The list is back in the root's order with no local filter, and the navigator is on the root.
    EXPECT_EQ(db->myDocs.sortField(), QStringLiteral("fond_id, fnum"));
    EXPECT_FALSE(db->myDocs.isFiltered());
    EXPECT_EQ(window->tvNavTree->currentIndex(), node({0}));
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 2"));
}

TEST_F(MainWindow, QuickSearchesNestWithinTheCurrentSection)
{
    // Fond 13 repeats one of fond 12's captions, so a search that leaves the fond finds one more
    // document.
    sample::insertDocuments(db->MyServer, {doc("12", "1", "1", 1, "парад на площади", 1945),
                                           doc("12", "1", "1", 2, "площадь и парад", 1950),
                                           doc("12", "1", "1", 3, "на площади митинг", 1940),
                                           doc("13", "1", "1", 1, "парад на площади", 1945)});
    open();
    SearchBar &bar = window->searchBar();
    EXPECT_EQ(bar.edSearch->placeholderText(), QStringLiteral("Поиск ..."));
    window->activateWindow();
    bar.edSearch->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(bar.edSearch->text().isEmpty()); // the hint is never the box's text
    select(node({0, 0}));
    // The fond's own condition, to compare with after the refused search.
    const QString fond = db->myDocs.filterSQL();

    type(bar.edSearch, QStringLiteral("па"), Qt::Key_Return); // two characters: nothing
    EXPECT_EQ(db->myDocs.filterSQL(), fond);

    bar.chbHere->setChecked(true);
    type(bar.edSearch, QStringLiteral("площ"), Qt::Key_Return);
    // With "here" on, the fond's condition is put in parentheses in front of the search.
    EXPECT_EQ(db->myDocs.filterSQL(), QStringLiteral("(fnum = '12') AND caption LIKE \"%площ%\""));
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    type(bar.edSearch, QStringLiteral("парад"), Qt::Key_Return);
    // A second search with "here" puts the whole previous condition in parentheses, so searches
    // narrow one another.
    EXPECT_EQ(db->myDocs.filterSQL(),
              QStringLiteral("((fnum = '12') AND caption LIKE \"%площ%\") AND caption LIKE \"%парад%\""));
    EXPECT_EQ(db->myDocs.recordCount(), 2);

    bar.chbHere->setChecked(false);
    // With "here" off, the phrase replaces the condition and finds the caption in both fonds.
    type(bar.edSearch, QStringLiteral("\"на площади\""), Qt::Key_Return);
    EXPECT_EQ(column("fnum"), (QStringList{"12", "12", "13"}));
    type(bar.edSearch, QStringLiteral("площади на"), Qt::Key_Return);
    // Words in any order: "площади на" matches the three captions that hold both words, but not
    // "площадь и парад".
    EXPECT_EQ(column("caption"), (QStringList{"парад на площади", "на площади митинг", "парад на площади"}));

    type(bar.edSearch, QStringLiteral("парад"), Qt::Key_Return);
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    // Choosing an operator shows the year box. With a year typed, the list is filtered on the
    // client without a new statement.
    bar.cbYear->setCurrentIndex(3);
    EXPECT_TRUE(bar.edYear->isVisibleTo(window.get()));
    bar.edYear->setValue(1945);
    // Of the three "парад" documents, from 1945, 1950 and 1945, only 1950 is greater than 1945.
    EXPECT_EQ(db->myDocs.recordCount(), 1); // the local filter: year > 1945
    bar.edYear->clear(); // an empty year box filters nothing: the three again
    EXPECT_EQ(db->myDocs.recordCount(), 3);
    bar.edYear->setValue(1945);
    type(bar.edSearch, QStringLiteral("парад"), Qt::Key_Return);
    // A search run with a year typed puts the year into the server condition.
    EXPECT_TRUE(db->myDocs.filterSQL().endsWith(QStringLiteral(" AND year>1945")));
    bar.edYear->clear();
    type(bar.edSearch, QStringLiteral("парад"), Qt::Key_Return);
    // With the box empty the search carries no year piece.
    EXPECT_EQ(db->myDocs.filterSQL(), QStringLiteral("caption LIKE \"%парад%\""));
    bar.cbYear->setCurrentIndex(0);
    EXPECT_FALSE(bar.edYear->isVisibleTo(window.get()));
    // Setting the operator back to 0 hides the box and drops the local filter.
    EXPECT_FALSE(db->myDocs.isFiltered());

    // Esc shows every document although the navigator chose a fond.
    type(bar.edSearch, QString(), Qt::Key_Escape);
    EXPECT_EQ(db->myDocs.filterSQL(), QString());
    EXPECT_EQ(db->myDocs.recordCount(), 4);
    EXPECT_TRUE(bar.edSearch->text().isEmpty());
    // The navigator keeps the fond chosen, though the list now holds all four documents.
    EXPECT_EQ(window->tvNavTree->currentIndex(), node({0, 0}));
}

TEST_F(MainWindow, ChoosingAndSortingTheListShowTheWaitCursorAndAWordAtOnce)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "парад", 1945), doc("2", 1, "площадь", 1950)});
    open();
    // The second status bar panel shows the word for what the list is doing.
    QLabel *panel = window->sbPanels[1];
    const QString before = panel->text();
    // What the window shows while the list is at work (the status bar heard of it first).
    struct Seen
    {
        bool waitCursor = false;
        QString word;
    };
    std::vector<Seen> seen;
    // Records whether the wait cursor is set and which word the panel shows at the moment the list
    // is about to change.
    const auto look = [&] {
        seen.push_back({QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor,
                        panel->text()});
    };
    // Tied to the panel as context, so the connections end when the panel does.
    QObject::connect(&db->myDocs, &store::Dataset::rowsAboutToBeReset, panel, look);
    QObject::connect(&db->myDocs, &store::Dataset::rowsAboutToBeReordered, panel, look);

    SearchBar &bar = window->searchBar();
    // Search, Esc and the navigator each reset the rows, showing the word for choosing; the title
    // click reorders them, showing the word for sorting. That gives four events.
    type(bar.edSearch, QStringLiteral("парад"), Qt::Key_Return);
    type(bar.edSearch, QString(), Qt::Key_Escape);
    select(node({0, 0}));
    clickTitle(4);
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].waitCursor);
        EXPECT_EQ(seen[i].word, i < 3 ? MainStatusBar::kChoosing : MainStatusBar::kSorting);
    }
    // Gone once the list is shown, a refused search included.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(panel->text(), before);
    // A search the window refuses with a message must leave no wait cursor or word behind.
    type(bar.edSearch, QStringLiteral("日本語"), Qt::Key_Return);
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(panel->text(), before);
}

TEST_F(MainWindow, AdvancedSearchReplacesTheConditionAndCountsTheRows)
{
    sample::Document withAnnotation = doc("1", "1", "1", 1, "парад победы", 1945);
    withAnnotation.annotation = QStringLiteral("войска идут строем");
    sample::insertDocuments(db->MyServer, {withAnnotation, doc("1", "1", "1", 2, "победы парад", 1945),
                                           doc("2", "1", "1", 1, "парад победы", 1946)});
    open();
    // The tree is on fond 2, so the results show the advanced search replacing the section's
    // condition instead of narrowing it.
    select(node({0, 1}));
    const auto runDialog = [this](std::function<void(TAdvSearchForm &)> fill, bool search) {
        // The dialog is modal, so its work is queued to run once the modal loop is running. An
        // ASSERT inside returns from this lambda only.
        QTimer::singleShot(0, [fill, search] {
            auto *form = qobject_cast<TAdvSearchForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            fill(*form);
            QTest::mouseClick(search ? form->btnSearch : form->btnClose, Qt::LeftButton);
        });
        window->actAdvSearch->trigger();
    };
    runDialog(
        [](TAdvSearchForm &f) {
            f.edTitle->setText(QStringLiteral("парад победы"));
            f.edYear->setValue(1945);
        },
        true);
    // The status shows 2: the two fond 1 documents from 1945, whatever their word order.
    EXPECT_EQ(db->myDocs.filterSQL(),
              QStringLiteral("caption LIKE \"%парад%\" AND caption LIKE \"%победы%\" AND year = 1945"));
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 2"));

    runDialog(
        [](TAdvSearchForm &f) {
            f.edTitle->clear();
            f.edYear->clear();
            f.edAnnotation->setText(QStringLiteral("идут строем"));
            // An exact annotation must hold "идут строем" as one run, which only the first
            // document does.
            f.chbExactAnnotation->setChecked(true);
        },
        true);
    EXPECT_EQ(column("caption"), QStringList{"парад победы"});

    runDialog([](TAdvSearchForm &f) { f.edAnnotation->setText(QStringLiteral("ничего")); }, false);
    // The close button runs nothing, so the count stays at the one row from the last search.
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 1")); // "Закрыть" changes nothing

    runDialog([](TAdvSearchForm &f) { f.edAnnotation->clear(); }, true);
    EXPECT_EQ(db->myDocs.recordCount(), 3); // every box empty: every document
    EXPECT_EQ(window->statusText(), QStringLiteral("Документов: 3"));
}

TEST_F(MainWindow, DeleteAsksAndRemovesTheSelectedDocumentsWithTheirRows)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "a"), doc("1", "1", "1", 2, "b"), doc("1", "1", "1", 3, "c")});
    // Each document gets a photo row and a publication row, so the deletion of these dependent
    // rows can be counted.
    db->MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, thumb) SELECT id, NULL FROM documents"));
    db->MyServer.execute(QStringLiteral("INSERT INTO publications (doc_id, publication) SELECT id, 'x' FROM documents"));
    open();
    // No leaves every document in place.
    dialogs.answerButton(QMessageBox::No);
    window->miDeleteClick();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Вы действительно хотите удалить фотодокумент?"));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Удаление"));
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(db->myDocs.recordCount(), 3);

    window->MainGrid->selectRow(0);
    window->MainGrid->selectionModel()->select(window->gridModel().index(2, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dialogs.answerButton(QMessageBox::Yes);
    window->miDeleteClick();
    EXPECT_EQ(column("caption"), QStringList{"b"});
    store::Result photos = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM photos"));
    photos.next();
    EXPECT_EQ(photos.integer(0), 1);
    store::Result pubs = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM publications"));
    pubs.next();
    EXPECT_EQ(pubs.integer(0), 1);

    dialogs.answerButton(QMessageBox::Yes);
    window->MainGrid->setFocus();
    // With no rows chosen, Delete acts on the current row, the last one left.
    QTest::keyClick(window->MainGrid, Qt::Key_Delete); // one row: the current one
    EXPECT_EQ(db->myDocs.recordCount(), 0);
}

TEST_F(MainWindow, DeletingSeveralChosenRowsAsksWithTheirCount)
{
    QList<sample::Document> docs;
    for (int i = 1; i <= 6; ++i)
        docs << doc("1", "1", "1", i, "д");
    sample::insertDocuments(db->MyServer, docs);
    open();
    // Five rows chosen as a person does: a click on the first, Shift and a click on the fifth.
    const auto click = [this](int row, Qt::KeyboardModifiers modifiers) {
        // The title column's cell is clicked, as a person would click a row.
        const QRect cell = window->MainGrid->visualRect(window->gridModel().index(row, 4));
        QTest::mouseClick(window->MainGrid->viewport(), Qt::LeftButton, modifiers, cell.center());
    };
    click(0, Qt::NoModifier);
    click(4, Qt::ShiftModifier);
    // A click followed by a Shift-click chooses rows 0 to 4 inclusive.
    ASSERT_EQ(window->MainGrid->selectionModel()->selectedRows().size(), 5);
    dialogs.answerButton(QMessageBox::No);
    window->miDelete->trigger();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Удалить 5 фотодокументов?"));
    // No is the default button, so pressing Enter deletes nothing.
    EXPECT_EQ(dialogs.messages()[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(db->myDocs.recordCount(), 6);
    dialogs.answerButton(QMessageBox::Yes);
    window->miDelete->trigger();
    // Five of the six are deleted, and one is left.
    EXPECT_EQ(db->myDocs.recordCount(), 1);

    const struct
    {
        int count;
        const char *question;
    } forms[] = {
        {1, "Вы действительно хотите удалить фотодокумент?"},
        {2, "Удалить 2 фотодокумента?"}, {3, "Удалить 3 фотодокумента?"}, {4, "Удалить 4 фотодокумента?"},
        {5, "Удалить 5 фотодокументов?"}, {10, "Удалить 10 фотодокументов?"}, {11, "Удалить 11 фотодокументов?"},
        {12, "Удалить 12 фотодокументов?"}, {14, "Удалить 14 фотодокументов?"}, {20, "Удалить 20 фотодокументов?"},
        {21, "Удалить 21 фотодокумент?"}, {22, "Удалить 22 фотодокумента?"}, {25, "Удалить 25 фотодокументов?"},
        {101, "Удалить 101 фотодокумент?"}, {111, "Удалить 111 фотодокументов?"}, {112, "Удалить 112 фотодокументов?"},
        {1004, "Удалить 1004 фотодокумента?"},
    };
    // The count picks the Russian plural form. One uses its own question. A count ending in 1 but
    // not 11 takes the singular noun, as 21 and 101 do. Endings 2 to 4 outside 12 to 14 take the
    // genitive singular, as 22 and 1004 do. Every other count takes the genitive plural, as 11, 14
    // and 111 do.
    for (const auto &f : forms)
        EXPECT_EQ(DocumentList::deleteQuestion(f.count), QString::fromUtf8(f.question)) << f.count;
}

TEST_F(MainWindow, EnterDoubleClickAndCardItemOpenTheSameCard)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "a"), doc("1", "1", "1", 2, "b")});
    open();
    QSignalSpy card(window.get(), &TMainFrm::cardRequested);
    // The current row is the dataset's record too; the grid's row 1 is recNo 1.
    window->MainGrid->setCurrentIndex(window->gridModel().index(1, 0));
    EXPECT_EQ(db->myDocs.recNo(), 1);
    QTest::keyClick(window->MainGrid, Qt::Key_Return);
    EXPECT_EQ(card.count(), 1);
    const QRect cell = window->MainGrid->visualRect(window->gridModel().index(1, 4));
    QTest::mouseClick(window->MainGrid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(window->MainGrid->viewport(), Qt::LeftButton, {}, cell.center());
    // Each way sends the same signal once, and none of them moves the current record.
    EXPECT_EQ(card.count(), 2);
    window->N2->trigger();
    EXPECT_EQ(card.count(), 3);
    EXPECT_EQ(db->myDocs.recNo(), 1);
    // The card item is the menu's default, the one shown in bold.
    EXPECT_EQ(window->PopupMenu1->defaultAction(), window->N2);

    // Not yet selected: the menu offers adding; once added, it offers removing instead.
    window->PopupMenu1Popup();
    EXPECT_TRUE(window->miSelect->isVisible());
    EXPECT_FALSE(window->miRemoveFrom->isVisible());
    window->miSelect->trigger();
    window->PopupMenu1Popup();
    EXPECT_FALSE(window->miSelect->isVisible());
    EXPECT_TRUE(window->miRemoveFrom->isVisible());
    window->miRemoveFrom->trigger();
    window->PopupMenu1Popup();
    EXPECT_TRUE(window->miSelect->isVisible());
    EXPECT_FALSE(window->miRemoveFrom->isVisible());
}

TEST_F(MainWindow, DetailsFollowTheCurrentDocument)
{
    sample::Document a = doc("1", "1", "1", 1, "a");
    a.author = QStringLiteral("Иванов");
    a.location = QStringLiteral("Тальвир");
    // The line break is kept in the annotation as it is shown.
    a.annotation = QStringLiteral("длинная\nаннотация");
    // Longer than the edit shows: they scroll.
    sample::Document b = doc("1", "1", "1", 2, "b"), c = doc("1", "1", "1", 3, "c");
    for (int line = 0; line < 40; ++line) {
        b.annotation += QStringLiteral("строка %1 аннотации\n").arg(line);
        c.annotation += QStringLiteral("строка %1 другой аннотации\n").arg(line);
    }
    sample::insertDocuments(db->MyServer, {a, b, c});
    open();
    EXPECT_EQ(window->edAuthor->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(window->edLocation->text(), QStringLiteral("Тальвир"));
    EXPECT_EQ(window->edAnnotation->toPlainText(), QStringLiteral("длинная\nаннотация"));
    EXPECT_TRUE(window->edAuthor->isReadOnly());
    EXPECT_EQ(window->pnImage->text(), QStringLiteral("Нет фотографии"));
    EXPECT_FALSE(window->imgPreview->isVisible());
    // Moving the dataset updates the details and the grid's current row; "b" has no author, so the
    // field empties.
    db->myDocs.next();
    EXPECT_TRUE(window->edAuthor->text().isEmpty());
    EXPECT_EQ(window->edAnnotation->toPlainText(), b.annotation);
    EXPECT_EQ(window->MainGrid->currentIndex().row(), 1);

    // Read to its end, part of it selected: the next annotation shows from its start, nothing
    // of it selected.
    QScrollBar &bar = *window->edAnnotation->verticalScrollBar();
    // Events are processed so the scroll bar's range reflects the long text before it is used.
    QApplication::processEvents();
    ASSERT_GT(bar.maximum(), 0);
    bar.setValue(bar.maximum());
    QTest::mouseClick(window->edAnnotation->viewport(), Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseClick(window->edAnnotation->viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(60, 20));
    ASSERT_TRUE(window->edAnnotation->textCursor().hasSelection());
    ASSERT_GT(bar.value(), 0);
    db->myDocs.next();
    QApplication::processEvents();
    EXPECT_EQ(window->edAnnotation->toPlainText(), c.annotation);
    // The next document shows from its top with nothing selected, though the last one was scrolled
    // to its end with part of it selected.
    EXPECT_EQ(bar.value(), 0);
    EXPECT_FALSE(window->edAnnotation->textCursor().hasSelection());
}

TEST_F(MainWindow, HelpOpensTopic1010BesideTheProgramInItsOwnWindow)
{
    UrlCatcher catcher; // nothing goes to a browser
    // Any file URL the program would send to the desktop goes to the catcher instead.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->MainGrid, Qt::Key_F1);
    // Removed right after F1, so later tests get the normal handler back.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(catcher.url.isEmpty());
    auto *help = window->findChild<THelpFrm *>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // The page is the program directory's help/1010.html, compared as an absolute path.
    EXPECT_EQ(help->tbPage->source().toLocalFile(), QFileInfo(db->ProgramDir + QStringLiteral("help/1010.html")).absoluteFilePath());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Тальвира — главное окно"));

    // Its link to the first steps is followed inside the window, by the keyboard.
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    help->tbPage->setFocus();
    // Tab moves from link to link and selects each one's text; twenty presses is enough to reach
    // the link.
    for (int i = 0; i < 20 && help->tbPage->textCursor().selectedText() != QStringLiteral("Первые шаги"); ++i)
        QTest::keyClick(help->tbPage, Qt::Key_Tab);
    ASSERT_EQ(help->tbPage->textCursor().selectedText(), QStringLiteral("Первые шаги"));
    // Return follows the selected link inside the help window; the title and the text show the new
    // page.
    QTest::keyClick(help->tbPage, Qt::Key_Return);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Тальвира — Первые шаги"));
    EXPECT_TRUE(help->tbPage->toPlainText().contains(QStringLiteral("Оп. — опись")));
    help->btnBack->click();
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Тальвира — главное окно"));

    // F1 again reuses the same window.
    window->actHelp->trigger();
    // A second request reuses the help window already open and creates no other.
    EXPECT_EQ(window->findChildren<THelpFrm *>().size(), 1);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

} // namespace

#include "MainFrmTest.moc"

TEST_F(MainWindow, ThumbnailFollowsTheCurrentDocument)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, "a"), doc("1", "1", "1", 2, "b")});
    open();
    // The second document gets an image; the first has none.
    db->myDocs.setRecNo(1);
    // An 800 x 600 image has 4:3 proportions and one color, so the scaled thumbnail can be checked
    // by its shape and its middle pixel.
    QImage picture(800, 600, QImage::Format_RGB888);
    picture.fill(QColor(200, 30, 30));
    const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("talvira-thumb-test.png"));
    ASSERT_TRUE(picture.save(file));
    StoreImageFile(*db, file);
    // The file is removed once it is stored, so the thumbnail shown below no longer needs it.
    QFile::remove(file);
    db->myDocs.setRecNo(0);
    // The first document has no image, so the preview stays hidden.
    EXPECT_FALSE(window->imgPreview->isVisible());
    db->myDocs.setRecNo(1);
    ASSERT_TRUE(window->imgPreview->isVisible());
    const QImage shown = window->imgPreview->pixmap().toImage();
    // The thumbnail is scaled to fit the panel's width.
    EXPECT_LE(shown.width(), window->pnImage->width());
    EXPECT_NEAR(shown.width() * 3, shown.height() * 4, 4); // proportions kept, within a pixel's rounding
    // Scaling blends neighboring pixels, so the red value is compared with a margin.
    EXPECT_NEAR(qRed(shown.pixel(shown.width() / 2, shown.height() / 2)), 200, 12);
}
