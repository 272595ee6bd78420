// The main window's shell as a person meets it: the stored navigator width, the first layout
// choice, the keyboard into the navigator, the toolbar's hints, the list's find dialog, the
// picture panel, and what a screen reader finds.
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/ListFind.h"
#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "app/SearchBar.h"
#include "images/ImageStore.h"
#include "store/DBMod.h"
#include "store/IniFile.h"
#include "store/SampleCatalogue.h"
#include "ui/NumberEdit.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using apptest::doc;
using apptest::kCommon;

class Shell : public apptest::MainWindowTest
{
};

TEST_F(Shell, HiddenNavigatorStoresTheWidthItHadWhenShown)
{
    open();
    window->Splitter1->setSizes({240, window->Splitter1->width() - 240});
    ASSERT_EQ(window->tvNavTree->width(), 240);
    window->actNavigator->trigger(); // hidden
    EXPECT_FALSE(window->tvNavTree->isVisible());
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("NavWidth")), 240);
    EXPECT_EQ(readIni(QStringLiteral("NavVisible")), 0);

    // Started hidden, closed hidden: the stored width stays, and showing brings it back.
    window.reset();
    open();
    EXPECT_FALSE(window->tvNavTree->isVisible());
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("NavWidth")), 240);
    window.reset();
    open();
    window->actNavigator->trigger();
    EXPECT_EQ(window->tvNavTree->width(), 240);

    // A width of 0 left by an earlier run means the default.
    window.reset();
    writeIni(QStringLiteral("NavWidth"), 0);
    writeIni(QStringLiteral("NavVisible"), 0);
    open();
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("NavWidth")), 180);
}

TEST_F(Shell, FirstShowingChoosesTheLayoutWithoutAnActivation)
{
    writeIni(QStringLiteral("Details"), 5);
    create({1920, 1080});
    window->show(); // no event processed: no window manager has activated it
    EXPECT_TRUE(window->actRight->isChecked());
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("Details")), 2);
}

TEST_F(Shell, TabIntoTheNavigatorKeepsTheSearchResult)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "парад"), doc("2", 1, "митинг")});
    open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    SearchBar &bar = window->searchBar();
    bar.edSearch->setFocus();
    bar.edSearch->setText(QStringLiteral("парад"));
    QTest::keyClick(bar.edSearch, Qt::Key_Return);
    const QString condition = db->myDocs.filterSQL();
    ASSERT_EQ(db->myDocs.recordCount(), 1);

    // The keyboard walks into the tree.
    for (int i = 0; i < 20 && QApplication::focusWidget() != window->tvNavTree; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->tvNavTree);
    EXPECT_FALSE(window->tvNavTree->currentIndex().isValid());
    EXPECT_EQ(db->myDocs.filterSQL(), condition);
    EXPECT_EQ(db->myDocs.recordCount(), 1);

    // A node the user chooses with the keyboard is taken.
    QTest::keyClick(window->tvNavTree, Qt::Key_Down);
    EXPECT_EQ(window->tvNavTree->currentIndex(), window->navigator().model().index(0, 0));
    EXPECT_EQ(db->myDocs.recordCount(), 2);
}

TEST_F(Shell, ToolbarHintsOutlastDisablingAndEnabling)
{
    open();
    const struct { QToolButton *button; QString hint; } buttons[] = {
        {window->btnNewDoc, QStringLiteral("Новая запись")},
        {window->btnNewFile, QStringLiteral("Открыть фотографию")},
        {window->btnNewScanner, QStringLiteral("Сканировать фотографию")}};
    for (const auto &b : buttons) {
        b.button->defaultAction()->setEnabled(false);
        b.button->defaultAction()->setEnabled(true);
        EXPECT_EQ(b.button->toolTip(), b.hint);
        EXPECT_EQ(b.button->accessibleName(), b.hint);
    }
}

TEST_F(Shell, YearControlsHaveTheirOwnAccessibleNames)
{
    open();
    const QString combo = window->searchBar().cbYear->accessibleName();
    const QString box = window->searchBar().edYear->accessibleName();
    EXPECT_FALSE(combo.isEmpty());
    EXPECT_FALSE(box.isEmpty());
    EXPECT_NE(combo, box);
}

TEST(ListFindRule, NextRowWrapsRoundAndIgnoresCase)
{
    QStandardItemModel model(4, 2);
    const char *cells[4][2] = {{"1", "Парад"}, {"2", "Митинг"}, {"12", "парад победы"}, {"3", "Вокзал"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            model.setItem(r, c, new QStandardItem(QString::fromUtf8(cells[r][c])));
    const QList<int> both = {0, 1};
    EXPECT_EQ(listfind::nextRow(model, both, -1, QStringLiteral("ПАРАД")), 0);
    EXPECT_EQ(listfind::nextRow(model, both, 0, QStringLiteral("парад")), 2);
    EXPECT_EQ(listfind::nextRow(model, both, 2, QStringLiteral("парад")), 0); // round to the top
    EXPECT_EQ(listfind::nextRow(model, both, 0, QStringLiteral("2")), 1);
    EXPECT_EQ(listfind::nextRow(model, {1}, 0, QStringLiteral("2")), -1); // a hidden column is not searched
    EXPECT_EQ(listfind::nextRow(model, both, 0, QStringLiteral("нет")), -1);
    EXPECT_EQ(listfind::nextRow(model, both, 0, QString()), -1);
}

TEST_F(Shell, FindDialogMovesTheListToTheNextMatchingRow)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "Парад"), doc("1", 2, "Митинг"), doc("1", 3, "парад победы")});
    open();
    ASSERT_EQ(db->myDocs.recNo(), 0);
    // F3 in the list; Ctrl+F stays the advanced search's.
    EXPECT_EQ(window->actAdvSearch->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    // Shortcuts work in the active window, as the user's do.
    const auto find = [this](const QString &text, int presses) {
        QTimer::singleShot(0, [text, presses] {
            auto *form = qobject_cast<TListFindForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->edFindText->setText(text);
            for (int i = 0; i < presses; ++i)
                QTest::mouseClick(form->btnFindNext, Qt::LeftButton);
            QTest::mouseClick(form->btnClose, Qt::LeftButton);
        });
        // The offscreen platform leaves the closed dialog the active window; a window manager
        // gives the activation back to the main window.
        QApplication::setActiveWindow(window.get());
        window->MainGrid->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), window->MainGrid);
        QTest::keyClick(window->MainGrid, Qt::Key_F3);
    };
    find(QStringLiteral("ПАРАД"), 1);
    EXPECT_EQ(db->myDocs.recNo(), 2);
    EXPECT_EQ(window->MainGrid->currentIndex().row(), 2);
    find(QStringLiteral("парад"), 1); // the next one, round from the bottom
    EXPECT_EQ(db->myDocs.recNo(), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    find(QStringLiteral("вокзал"), 1);
    EXPECT_EQ(db->myDocs.recNo(), 0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Текст «вокзал» не найден."));
}

TEST_F(Shell, PictureIsFittedAgainWhenItsPanelResizesButNeverEnlarged)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "a")});
    open();
    QImage picture(800, 600, QImage::Format_RGB888);
    picture.fill(QColor(20, 120, 200));
    const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("talvira-shell-test.png"));
    ASSERT_TRUE(picture.save(file));
    StoreImageFile(*db, file);
    QFile::remove(file);
    db->myDocs.refresh();
    window->ShowThumbnail();
    ASSERT_TRUE(window->imgPreview->isVisible());
    const QSize full = GetThumbnail(*db).size();

    window->actRight->trigger(); // the side panel, 200 wide: the picture is reduced
    QApplication::processEvents();
    const QSize narrow = window->imgPreview->pixmap().size();
    EXPECT_LE(narrow.width(), window->pnImage->width());
    EXPECT_LT(narrow.width(), full.width());

    window->resize(1600, 1000);
    window->Splitter3->setSizes({600, 900});
    window->Splitter2->setSizes({100, 800});
    QApplication::processEvents();
    const QSize wide = window->imgPreview->pixmap().size();
    EXPECT_GT(wide.width(), narrow.width()); // fitted again to the larger panel
    EXPECT_LE(wide.width(), full.width());   // never past the thumbnail's own size
    EXPECT_LE(wide.height(), full.height());
}

// The accessibility tree as a screen reader walks it, from the application down.
QAccessibleInterface *findAccessible(QAccessibleInterface *node, QAccessible::Role role, const QString &name)
{
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *found = findAccessible(node->child(i), role, name))
            return found;
    return nullptr;
}

TEST_F(Shell, ListContextMenuItemsAreReachableThroughTheAccessibilityInterface)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, "a"), doc("2", 1, "b")});
    open();
    QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(app, nullptr);
    for (const QString &item : {QStringLiteral("Карточка"), QStringLiteral("Открыть фотографию"),
                                QStringLiteral("Добавить в подборку"), QStringLiteral("Добавить все в подборку"),
                                QStringLiteral("Показать полный список"), QStringLiteral("Удалить")})
        EXPECT_NE(findAccessible(app, QAccessible::MenuItem, item), nullptr) << item.toStdString();

    QSignalSpy card(window.get(), &TMainFrm::cardRequested);
    QAccessibleInterface *open = findAccessible(app, QAccessible::MenuItem, QStringLiteral("Карточка"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(open->actionInterface(), nullptr);
    open->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(card.count(), 1);
    // The hidden holder does not show in the menu bar.
    EXPECT_FALSE(window->findChild<QAction *>(QStringLiteral("actListMenu"))->isVisible());
}

} // namespace
