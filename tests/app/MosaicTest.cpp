// The list as a mosaic of thumbnails: the same rows as the grid after a search and a sort, the
// current row and the chosen rows shared, the commands on its cells, the pictures read from the
// catalogue (and read again when replaced), the setting kept, and its help page.
#include "MainWindowFixture.h"

#include "app/MainFrm.h"
#include "app/SearchBar.h"
#include "app/ThumbnailMosaic.h"
#include "images/ImageStore.h"
#include "store/DBMod.h"
#include "store/SampleCatalogue.h"
#include "ui/Help.h"

#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

using apptest::doc;

class Mosaic : public apptest::MainWindowTest
{
protected:
    ThumbnailMosaic &mosaic() const { return *window->lvThumbnails; }
    // Ctrl+T, as the user presses it in the window.
    void pressCtrlT()
    {
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(focus, Qt::Key_T, Qt::ControlModifier);
    }
    void openWithMosaic()
    {
        open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->MainGrid->setFocus();
        pressCtrlT();
        ASSERT_TRUE(mosaic().isVisible());
        ASSERT_FALSE(window->MainGrid->isVisible());
        ASSERT_TRUE(mosaic().hasFocus()); // the list's focus went with it
    }
    // The ids of the mosaic's cells, first to last, and those of the list.
    QList<qint64> cellIds() const
    {
        QList<qint64> ids;
        const QAbstractItemModel *m = mosaic().model();
        for (int r = 0; r < m->rowCount(); ++r)
            ids << m->index(r, 0).data(MosaicModel::IdRole).toLongLong();
        return ids;
    }
    QList<qint64> listIds() const
    {
        QList<qint64> ids;
        const int c = db->myDocs.fieldIndex(QStringLiteral("id"));
        for (int r = 0; r < db->myDocs.recordCount(); ++r)
            ids << db->myDocs.valueAt(r, c).toLongLong();
        return ids;
    }
    // A cell's accessible name, as the view's accessible interface gives it to a screen reader.
    QString accessibleName(int row) const
    {
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(&mosaic());
        QAccessibleInterface *cell = view && view->tableInterface() ? view->tableInterface()->cellAt(row, 0) : nullptr;
        return cell ? cell->text(QAccessible::Name) : QString();
    }
    // The name the model gives that interface. (Without a screen reader running, Qt keeps the
    // interfaces of cells it made before a change of the rows, which then read empty.)
    QString cellName(int row) const { return mosaic().model()->index(row, 0).data(Qt::AccessibleTextRole).toString(); }
    void clickCell(int row, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect r = mosaic().visualRect(mosaic().model()->index(row, 0));
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(mosaic().viewport(), Qt::LeftButton, modifiers, r.center());
    }
    // The colour at the middle of a cell's picture box, as the mosaic paints it.
    QColor pictureColour(int row)
    {
        const QRect r = mosaic().visualRect(mosaic().model()->index(row, 0));
        const QImage shot = mosaic().viewport()->grab().toImage();
        return shot.pixelColor(r.center().x(), r.top() + mosaic::kPadding + mosaic().boxSize().height() / 2);
    }
    bool waitUntil(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }

    // The current document's image: a file made here, stored as the card stores a chosen file.
    void storePicture(const QColor &colour, QSize size = {800, 600})
    {
        QImage picture(size, QImage::Format_RGB888);
        picture.fill(colour);
        const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("talvira-mosaic-%1.png").arg(quintptr(this)));
        ASSERT_TRUE(picture.save(file));
        StoreImageFile(*db, file);
        QFile::remove(file);
    }
};

bool near(const QColor &a, const QColor &b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; }

TEST_F(Mosaic, FollowsTheListAfterASearchAndASort)
{
    sample::insertDocuments(db->MyServer, {doc("12", "1", "1", 1, "Парад на площади"), doc("12", "1", "1", 2, "Митинг у завода"),
                                           doc("12", "1", "2", 1, "Парад физкультурников"), doc("13", "1", "1", 1, "Вид набережной")});
    openWithMosaic();
    EXPECT_EQ(cellIds(), listIds());
    ASSERT_EQ(cellIds().size(), 4);
    EXPECT_EQ(accessibleName(0), QStringLiteral("Ф.12. Оп.1. Д.1. Л.1 Парад на площади"));

    // A quick search typed in the toolbar: the mosaic shows the two found, in the list's order.
    QLineEdit *search = window->searchBar().edSearch;
    search->setFocus();
    search->setText(QStringLiteral("Парад"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_EQ(db->myDocs.recordCount(), 2);
    EXPECT_EQ(cellIds(), listIds());
    EXPECT_EQ(cellName(1), QStringLiteral("Ф.12. Оп.1. Д.2. Л.1 Парад физкультурников"));

    // Back to the grid, a click on the title "Заголовок", and the mosaic again: the new order.
    window->actThumbnails->trigger();
    ASSERT_TRUE(window->MainGrid->isVisible());
    QHeaderView *header = window->MainGrid->horizontalHeader();
    const int title = 4;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(title) + header->sectionSize(title) / 2, header->height() / 2));
    window->actThumbnails->trigger();
    ASSERT_TRUE(mosaic().isVisible());
    EXPECT_EQ(cellIds(), listIds());
    EXPECT_EQ(cellName(0), QStringLiteral("Ф.12. Оп.1. Д.1. Л.1 Парад на площади"));
    EXPECT_EQ(cellName(1), QStringLiteral("Ф.12. Оп.1. Д.2. Л.1 Парад физкультурников"));
    // The other way round.
    window->actThumbnails->trigger();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(title) + header->sectionSize(title) / 2, header->height() / 2));
    window->actThumbnails->trigger();
    EXPECT_EQ(cellIds(), listIds());
    EXPECT_EQ(cellName(0), QStringLiteral("Ф.12. Оп.1. Д.2. Л.1 Парад физкультурников"));
}

TEST_F(Mosaic, SharesTheCurrentRowAndTheChoiceWithTheGrid)
{
    QList<sample::Document> docs;
    for (int i = 1; i <= 30; ++i) {
        docs << doc("1", "1", "1", i, QStringLiteral("Снимок %1").arg(i));
        docs.last().author = QStringLiteral("Автор %1").arg(i);
    }
    sample::insertDocuments(db->MyServer, docs);
    openWithMosaic();
    const auto gridRow = [this] { return window->MainGrid->currentIndex().row(); };

    clickCell(5);
    EXPECT_EQ(db->myDocs.recNo(), 5);
    EXPECT_EQ(gridRow(), 5);
    // The details panel follows.
    const int sheet = db->myDocs.valueAt(5, db->myDocs.fieldIndex(QStringLiteral("list"))).toInt();
    EXPECT_EQ(window->edAuthor->text(), QStringLiteral("Автор %1").arg(sheet));

    // The keys move the current cell; Shift extends the choice, which the grid's commands see.
    QTest::keyClick(&mosaic(), Qt::Key_Right);
    EXPECT_EQ(db->myDocs.recNo(), 6);
    const int perLine = [this] {
        int n = 1;
        while (mosaic().visualRect(mosaic().model()->index(n, 0)).top() == mosaic().visualRect(mosaic().model()->index(0, 0)).top())
            ++n;
        return n;
    }();
    ASSERT_LT(perLine, 30);
    QTest::keyClick(&mosaic(), Qt::Key_Down);
    EXPECT_EQ(db->myDocs.recNo(), 6 + perLine);
    QTest::keyClick(&mosaic(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(&mosaic(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(db->myDocs.recNo(), 5);
    EXPECT_EQ(window->MainGrid->selectionModel()->selectedRows().size(), perLine + 2);
    QTest::keyClick(&mosaic(), Qt::Key_End);
    EXPECT_EQ(db->myDocs.recNo(), 29);
    QTest::keyClick(&mosaic(), Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(db->myDocs.recNo(), 0);
    EXPECT_EQ(window->MainGrid->selectionModel()->selectedRows().size(), 30);
    QTest::keyClick(&mosaic(), Qt::Key_PageDown);
    EXPECT_GT(db->myDocs.recNo(), 0);
    EXPECT_EQ(window->MainGrid->selectionModel()->selectedRows().size(), 1);

    // Chosen in the grid, shown in the mosaic.
    clickCell(2);
    window->actThumbnails->trigger();
    EXPECT_EQ(gridRow(), 2);
    EXPECT_TRUE(window->MainGrid->hasFocus());
    QTest::keyClick(window->MainGrid, Qt::Key_Down);
    QTest::keyClick(window->MainGrid, Qt::Key_Down, Qt::ShiftModifier);
    window->actThumbnails->trigger();
    EXPECT_EQ(mosaic().currentIndex().row(), 4);
    EXPECT_EQ(mosaic().selectionModel()->selectedRows().size(), 2);
}

TEST_F(Mosaic, EnterDelAndTheMenuActOnTheCurrentCell)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, QStringLiteral("Первый")), doc("1", 2, QStringLiteral("Второй")),
                                           doc("1", 3, QStringLiteral("Третий"))});
    openWithMosaic();
    QSignalSpy card(window.get(), &TMainFrm::cardRequested);
    clickCell(1);
    QTest::keyClick(&mosaic(), Qt::Key_Return);
    ASSERT_EQ(card.count(), 1);
    const auto titleOf = [this](int row) { return mosaic().model()->index(row, 0).data(MosaicModel::TitleRole).toString(); };
    const QString second = titleOf(1), secondName = cellName(1);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), second);
    clickCell(2);
    QTest::mouseDClick(mosaic().viewport(), Qt::LeftButton, {}, mosaic().visualRect(mosaic().model()->index(2, 0)).center());
    EXPECT_EQ(card.count(), 2);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), titleOf(2));

    // Del with two cells chosen asks about both, and deletes both.
    clickCell(0, Qt::ControlModifier);
    dialogs.answerButton(QMessageBox::Yes);
    QTest::keyClick(&mosaic(), Qt::Key_Delete);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, QStringLiteral("Удалить 2 фотодокумента?"));
    ASSERT_EQ(db->myDocs.recordCount(), 1);
    EXPECT_EQ(cellIds(), listIds());
    EXPECT_EQ(cellName(0), secondName);

    // The list's context menu pops up over a cell.
    QSignalSpy menu(&mosaic(), &QWidget::customContextMenuRequested);
    const QPoint at = mosaic().visualRect(mosaic().model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, mosaic().viewport()->mapToGlobal(at));
    QApplication::sendEvent(mosaic().viewport(), &event);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_TRUE(window->PopupMenu1->isVisible());
    window->PopupMenu1->hide();
}

TEST_F(Mosaic, ShowsTheStoredThumbnailsAndAReplacedOne)
{
    QList<sample::Document> docs;
    for (int i = 1; i <= 4; ++i)
        docs << doc("1", i, QStringLiteral("Снимок %1").arg(i));
    sample::insertDocuments(db->MyServer, docs);
    open();
    // Red landscape, green upright, none, blue.
    for (const auto &[row, colour, size] : {std::tuple{0, QColor(220, 20, 20), QSize(800, 600)},
                                             {1, QColor(20, 200, 20), QSize(600, 900)}, {3, QColor(20, 20, 220), QSize(800, 600)}}) {
        db->myDocs.setRecNo(row);
        storePicture(colour, size);
    }
    db->myDocs.setRecNo(0);
    window->activateWindow();
    window->MainGrid->setFocus();
    pressCtrlT();
    ASSERT_TRUE(waitUntil([this] { return mosaic().viewLoaded(); }));
    EXPECT_TRUE(near(pictureColour(0), QColor(220, 20, 20))) << pictureColour(0).name().toStdString();
    EXPECT_TRUE(near(pictureColour(1), QColor(20, 200, 20))) << pictureColour(1).name().toStdString();
    EXPECT_TRUE(near(pictureColour(3), QColor(20, 20, 220))) << pictureColour(3).name().toStdString();
    // Without a picture: the quiet placeholder, the view's own background.
    EXPECT_TRUE(near(pictureColour(2), mosaic().palette().color(QPalette::Base))) << pictureColour(2).name().toStdString();
    // Reduced to the box, never the stored thumbnail's size.
    const images::ThumbnailCache::Entry *first = mosaic().pictureOf(cellIds()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_LE(first->picture.width(), mosaic().boxSize().width());
    EXPECT_LE(first->picture.height(), mosaic().boxSize().height());

    // The first document's picture replaced, as the card replaces it: the cell shows the new one.
    clickCell(0);
    storePicture(QColor(240, 220, 0));
    ASSERT_TRUE(waitUntil([this] { return near(pictureColour(0), QColor(240, 220, 0)); }))
        << pictureColour(0).name().toStdString();
    // A picture given to the document that had none, as a scan or an import gives it.
    clickCell(2);
    storePicture(QColor(20, 200, 200));
    ASSERT_TRUE(waitUntil([this] { return near(pictureColour(2), QColor(20, 200, 200)); }))
        << pictureColour(2).name().toStdString();
}

TEST_F(Mosaic, KeptInTheLayoutFileAndSizedByTheFontCommands)
{
    sample::insertDocuments(db->MyServer, {doc("1", 1, QStringLiteral("Парад"))});
    openWithMosaic();
    const QSize small = mosaic().gridSize();
    QTest::keyClick(&mosaic(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(&mosaic(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_GT(mosaic().gridSize().width(), small.width());
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(&mosaic(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_LE(mosaic().boxSize().width(), mosaic::kMaxBoxWidth);
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("Thumbnails")), 1);

    // The next start shows the mosaic again; choosing the grid is kept too.
    open();
    EXPECT_TRUE(window->actThumbnails->isChecked());
    EXPECT_TRUE(mosaic().isVisible());
    EXPECT_FALSE(window->MainGrid->isVisible());
    window->actThumbnails->trigger();
    window->close();
    EXPECT_EQ(readIni(QStringLiteral("Thumbnails")), 0);
    open();
    EXPECT_TRUE(window->MainGrid->isVisible());
    EXPECT_FALSE(mosaic().isVisible());
}

TEST_F(Mosaic, F1OpensItsHelpPageListedInTheContents)
{
    openWithMosaic();
    QTest::keyClick(&mosaic(), Qt::Key_F1);
    auto *help = window->findChild<THelpFrm *>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Тальвира — Миниатюры"));
    EXPECT_TRUE(help->tbPage->toPlainText().contains(QStringLiteral("Ctrl+T")));
    help->btnContents->click();
    EXPECT_TRUE(help->tbPage->toHtml().contains(QStringLiteral("1015.html")));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

} // namespace
