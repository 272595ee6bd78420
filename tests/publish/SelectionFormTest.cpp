// The selection window on a real catalogue: gathering, saving and reopening, the questions
// before a selection is dropped, sorting, the image export, and the main window's commands.
#include "ProgressWatch.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "images/ImageCodec.h"
#include "publish/ExportImages.h"
#include "publish/Selection.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "store/Cp1251.h"
#include "store/DatasetModel.h"
#include "store/Error.h"
#include "ui/Shared.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <tiffio.h>

// Takes the URLs that would go to the file manager.
class FolderCatcher : public QObject
{
    Q_OBJECT
public:
    // Collects every URL handed to open, in call order, so a test can check that exactly one
    // folder was opened, or none.
    QList<QUrl> urls;
public slots:
    // setUrlHandler is given this slot's name, so QDesktopServices::openUrl calls it for file URLs
    // and it appends each URL instead of starting a file manager.
    void open(const QUrl &u) { urls << u; }
};

namespace {

// Each test gets its own data module, a selection form built on it, a ScriptedDialogs that answers
// boxes from queued replies, and a temporary folder for the files the test reads and writes.
class SelectionWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("sel")));
        // The form keeps only the raw pointer from db.get(), so db must outlive form.
        form = std::make_unique<TSelectionForm>(db.get());
    }
    void TearDown() override
    {
        // The form goes first because it was built on db.get(); releasing db first would leave the
        // form pointing at a destroyed module while it is torn down.
        form.reset();
        db.reset();
    }

    // A document with the given id and texts, written straight into the table.
    void addDocument(qint64 id, const QString &caption, const QString &date = {}, std::optional<int> year = {},
                     const QString &fnum = QStringLiteral("1"))
    {
        // Parameters bind in the order id, fnum, caption, custom_date, year. A missing year binds
        // an empty QVariant, so the column holds NULL rather than 0. An empty date is bound as
        // given.
        db->MyServer.executeBound(
            QStringLiteral("INSERT INTO documents (id, fnum, onum, dnum, list, caption, custom_date, year, media_type, "
                           "side, date_func) VALUES (?, ?, '1', '1', 1, ?, ?, ?, 3, 1, 'N')"),
            {id, fnum, caption, date, year ? QVariant(*year) : QVariant()});
    }
    void addImage(qint64 id, const QByteArray &bytes)
    {
        // thumb is always NULL here, and the image bytes are stored exactly as the caller encoded
        // them.
        db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, NULL)"),
                                  {id, bytes});
    }
    // Reads one field of every record in mySelect, in the dataset's current order, so the sort
    // tests see the order the grid shows.
    QStringList column(const char *field) const
    {
        QStringList out;
        const int c = form->mySelect.fieldIndex(QLatin1String(field));
        for (int r = 0; r < form->mySelect.recordCount(); ++r)
            out << form->mySelect.valueAt(r, c).toString();
        return out;
    }
    // Builds an absolute path inside the temporary folder.
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    static QByteArray bytesOf(const QString &file)
    {
        QFile f(file);
        // A file that cannot be opened gives an empty array, so a missing file compares equal to
        // an empty expectation.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        // ASSERT_TRUE in a void helper returns only from the helper, so a failed open marks the
        // test failed but the test body keeps running.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int count(const char *kind) const
    {
        int n = 0;
        // Counts recorded calls whose kind matches, for example "saveFile" or "folder"; each bool
        // comparison adds 0 or 1.
        for (const ScriptedDialogs::Call &c : dialogs.calls())
            n += c.kind == QLatin1String(kind);
        return n;
    }
    QStringList errors() const
    {
        QStringList out;
        // Only boxes with the Error icon count, so the unsaved-selection questions and information
        // notes are left out.
        for (const ScriptedDialogs::Call &c : dialogs.messages())
            if (c.icon == Dialogs::Icon::Error)
                out << c.text;
        return out;
    }
    void clickTitle(int column)
    {
        QHeaderView *header = form->grSelection->horizontalHeader();
        // Clicks the middle of the section in viewport coordinates, which takes scrolling into
        // account. For column 0 starting at 0 with width 75, x is 0 + 75 / 2 = 37.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TSelectionForm> form;
    // Replies are queued before the action that raises the dialog. The record of calls and
    // messages grows for the whole test unless clear is called.
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
};

TEST_F(SelectionWindow, AddingAndRemovingListEachDocumentOnce)
{
    addDocument(7, QStringLiteral("семь"));
    addDocument(12, QStringLiteral("двенадцать"));
    addDocument(112, QStringLiteral("сто двенадцать"));
    EXPECT_FALSE(form->mySelect.isOpen());
    EXPECT_EQ(form->panelText(0), QStringLiteral("Отобрано документов: 0"));

    form->AddToSelection(QStringLiteral("7"));
    form->AddToSelection(QStringLiteral("12"));
    // Adding 7 again appends it to the text, but the query behind mySelect still yields one row
    // per document, so the count stays 2.
    form->AddToSelection(QStringLiteral("7"));
    EXPECT_EQ(form->idsText(), QStringLiteral("7, 12, 7"));
    EXPECT_EQ(form->mySelect.recordCount(), 2);
    EXPECT_EQ(form->grSelection->model()->rowCount(), 2);
    EXPECT_EQ(form->panelText(0), QStringLiteral("Отобрано документов: 2"));
    EXPECT_TRUE(form->IsInSelection(12));
    EXPECT_FALSE(form->IsInSelection(112));

    form->RemoveFromSelection(7); // the last occurrence: 7 stays listed
    EXPECT_EQ(form->idsText(), QStringLiteral("7, 12"));
    EXPECT_EQ(form->mySelect.recordCount(), 2);
    form->RemoveFromSelection(112); // not a member, though it ends with 12
    EXPECT_EQ(form->idsText(), QStringLiteral("7, 12"));
    // The second removal takes the remaining 7, leaving only 12.
    form->RemoveFromSelection(7);
    EXPECT_EQ(column("caption"), QStringList{QStringLiteral("двенадцать")});
    EXPECT_EQ(form->panelText(0), QStringLiteral("Отобрано документов: 1"));

    // The window's own command removes the current row.
    form->actRemove->trigger();
    // Removing the last member closes the dataset instead of leaving an open, empty one. The panel
    // count falls back to 0.
    EXPECT_TRUE(form->idsText().isEmpty());
    EXPECT_FALSE(form->mySelect.isOpen());
    EXPECT_EQ(form->grSelection->model()->rowCount(), 0);
    EXPECT_EQ(form->panelText(0), QStringLiteral("Отобрано документов: 0"));
    form->actRemove->trigger(); // nothing to remove
    // With nothing to remove, the command shows no error box.
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(SelectionWindow, TextThatIsNotAnIdsTextChangesNothing)
{
    addDocument(1, QStringLiteral("a"));
    addDocument(2, QStringLiteral("b"));
    form->AddToSelection(QStringLiteral("1"));
    // Text that is not a plain id list is refused with Error before anything reaches the query.
    EXPECT_THROW(form->AddToSelection(QStringLiteral("2) OR (1=1")), Error);
    // Ids must be separated by comma and space; "2,3" is refused like the injected text.
    EXPECT_THROW(form->AddToSelection(QStringLiteral("2,3")), Error);
    // Both refused calls left the existing list and rows exactly as they were.
    EXPECT_EQ(form->idsText(), QStringLiteral("1"));
    EXPECT_EQ(column("caption"), QStringList{QStringLiteral("a")});
}

TEST_F(SelectionWindow, SaveWritesTheFileAndOpenRestoresIt)
{
    addDocument(7, QStringLiteral("семь"));
    addDocument(12, QStringLiteral("двенадцать"));
    // A file with LF line ends and a final line end, as another editor may leave it.
    const QString trip = path(QStringLiteral("trip.txt"));
    writeFile(trip, QByteArray("\xCF\xEE\xE5\xE7\xE4\xEA\xE0\n7, 12\n"));

    dialogs.answerButton(QMessageBox::No); // the question about the initial, unsaved selection
    // The file answer is queued behind the button answer, since Open asks about the unsaved
    // selection before showing the open dialog.
    dialogs.answerFile(trip);
    form->actOpen->trigger();
    EXPECT_EQ(form->title(), QStringLiteral("Поездка"));
    EXPECT_EQ(form->idsText(), QStringLiteral("7, 12"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Подборка: Поездка"));
    // Status panel 1 shows the bound file's path, and a freshly opened file counts as saved.
    EXPECT_EQ(form->panelText(1), trip);
    EXPECT_TRUE(form->isSaved());
    EXPECT_EQ(form->mySelect.recordCount(), 2);
    // The question at Open was the only box shown; reading LF line ends and a trailing line end
    // raised no error.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Подборка не сохранена!"));

    // Bound to a file: Save writes there without a dialog, in the house format.
    form->actSave->trigger();
    EXPECT_EQ(count("saveFile"), 0);
    // The rewrite uses CRLF and no final line end, so the bytes differ from the LF file that was
    // read even though the content is the same.
    EXPECT_EQ(bytesOf(trip), QByteArray("\xCF\xEE\xE5\xE7\xE4\xEA\xE0\r\n7, 12"));

    // After New, Save asks for a name again; the title is offered and ".txt" is added.
    form->actNew->trigger(); // saved: no question
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Новая подборка"));
    EXPECT_TRUE(form->filePath().isEmpty());
    EXPECT_FALSE(form->mySelect.isOpen());
    form->AddToSelection(QStringLiteral("12"));
    // The answer has no extension; the form appends ".txt", as the check on filePath shows.
    dialogs.answerFile(path(QStringLiteral("new")));
    form->actSave->trigger();
    ASSERT_EQ(count("saveFile"), 1);
    EXPECT_EQ(dialogs.calls().last().preset, QStringLiteral("Новая подборка"));
    EXPECT_EQ(form->filePath(), path(QStringLiteral("new.txt")));
    // The file is the title encoded as Windows-1251, then CRLF, then the id text.
    EXPECT_EQ(bytesOf(form->filePath()), cp1251::encode(QStringLiteral("Новая подборка")) + "\r\n12");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Новая подборка")); // Save keeps the caption

    // An empty selection is the title line alone, and opens as an empty selection.
    form->actNew->trigger();
    dialogs.answerButton(QMessageBox::Yes);
    dialogs.answerFile(path(QStringLiteral("empty.txt")));
    form->actNew->trigger(); // unsaved and empty: asked, and saved
    // An empty selection writes the title line and its CRLF with nothing after it.
    EXPECT_EQ(bytesOf(path(QStringLiteral("empty.txt"))), cp1251::encode(QStringLiteral("Новая подборка")) + "\r\n");
    // New went on after the save and left another fresh, unsaved selection, so this Open asks
    // again and is answered No.
    dialogs.answerButton(QMessageBox::No);
    dialogs.answerFile(path(QStringLiteral("empty.txt")));
    form->actOpen->trigger();
    EXPECT_TRUE(form->idsText().isEmpty());
    // An empty id line opens as a closed dataset, the same state New leaves.
    EXPECT_FALSE(form->mySelect.isOpen());
    EXPECT_TRUE(form->isSaved());
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
}

TEST_F(SelectionWindow, CancelledDialogsChangeNothing)
{
    addDocument(1, QStringLiteral("a"));
    form->AddToSelection(QStringLiteral("1"));
    // An empty file name stands for a cancelled dialog.
    dialogs.answerFile(QString());
    // actSaveExecute reports through its return value that nothing was written, and the selection
    // stays unbound and unsaved.
    EXPECT_FALSE(form->actSaveExecute());
    EXPECT_FALSE(form->isSaved());
    EXPECT_TRUE(form->filePath().isEmpty());

    // New asks; Yes with a cancelled save dialog wrote nothing, so New stops.
    dialogs.answerButton(QMessageBox::Yes);
    dialogs.answerFile(QString());
    form->actNew->trigger();
    // The last message is the question New asked; its text, caption, icon and two buttons are
    // checked in full.
    const ScriptedDialogs::Call question = dialogs.messages().last();
    EXPECT_EQ(question.text, QStringLiteral("Сохранить подборку, чтобы Вы могли вернуться к работе с ней через некоторое время?"));
    EXPECT_EQ(question.caption, QStringLiteral("Подборка не сохранена!"));
    EXPECT_EQ(question.icon, Dialogs::Icon::Warning);
    EXPECT_EQ(question.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(form->idsText(), QStringLiteral("1"));
    // The window keeps its initial caption, which shows New did not go ahead after the failed
    // save.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Подборка"));

    // Open asks the same; a cancelled open dialog leaves everything as it was.
    dialogs.answerButton(QMessageBox::No);
    dialogs.answerFile(QString());
    form->actOpen->trigger();
    EXPECT_EQ(form->idsText(), QStringLiteral("1"));
    EXPECT_EQ(form->mySelect.recordCount(), 1);
}

TEST_F(SelectionWindow, HostileOrUnreadableFilesLeaveTheSelectionAsItWas)
{
    addDocument(1, QStringLiteral("a"));
    addDocument(2, QStringLiteral("b"));
    const QString good = path(QStringLiteral("good.txt"));
    // A plain ASCII title, so the expected window title is easy to read.
    writeFile(good, "T\r\n1, 2");
    dialogs.answerButton(QMessageBox::No);
    dialogs.answerFile(good);
    form->actOpen->trigger();
    ASSERT_EQ(form->mySelect.recordCount(), 2);

    // Each content is refused: two carry SQL after the id, one lacks the space after the comma,
    // one has a non-number.
    const QByteArray hostile[] = {"X\r\n1) OR (1=1", "X\r\n1, 2); DELETE FROM documents; --", "X\r\n1,2", "X\r\n1, x"};
    int shown = 0;
    for (const QByteArray &bytes : hostile) {
        const QString bad = path(QStringLiteral("bad.txt"));
        writeFile(bad, bytes);
        dialogs.answerFile(bad);
        form->actOpen->trigger(); // bound to a file and saved: no question
        // Each refused file adds exactly one error, and the message names the file.
        ASSERT_EQ(errors().size(), ++shown) << bytes.toStdString();
        EXPECT_TRUE(errors().last().contains(QStringLiteral("bad.txt")));
        // Title, ids, bound path, caption and panel all stay those of good.txt after each failure.
        EXPECT_EQ(form->title(), QStringLiteral("T"));
        EXPECT_EQ(form->idsText(), QStringLiteral("1, 2"));
        EXPECT_EQ(form->filePath(), good);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Подборка: T"));
        EXPECT_EQ(form->panelText(1), good);
        EXPECT_EQ(form->mySelect.recordCount(), 2);
    }
    dialogs.answerFile(path(QStringLiteral("missing.txt")));
    form->actOpen->trigger();
    ASSERT_EQ(errors().size(), ++shown);
    EXPECT_TRUE(errors().last().contains(QStringLiteral("missing.txt")));
    EXPECT_EQ(form->idsText(), QStringLiteral("1, 2"));
    // The documents table still has both rows, so the DELETE text in the second file never ran.
    store::Result rows = db->MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents"));
    rows.next();
    EXPECT_EQ(rows.integer(0), 2);

    // A file that cannot be written: an error, and nothing of the selection changes.
    form->actNew->trigger(); // saved: no question
    form->AddToSelection(QStringLiteral("1"));
    // The folder does not exist, so the write fails after the dialog gave a name.
    dialogs.answerFile(path(QStringLiteral("no/such/folder/x")));
    form->actSave->trigger();
    // Exactly one new error. The selection stays unbound and unsaved, and good.txt is untouched.
    ASSERT_EQ(errors().size(), shown + 1);
    EXPECT_TRUE(form->filePath().isEmpty());
    EXPECT_FALSE(form->isSaved());
    EXPECT_EQ(form->idsText(), QStringLiteral("1"));
    EXPECT_EQ(bytesOf(good), QByteArray("T\r\n1, 2"));
}

TEST_F(SelectionWindow, ATitleWithAByteTheCodePageLeavesUnassignedIsToldAndSavedAgain)
{
    addDocument(7, QStringLiteral("семь"));
    // "Фото" 0x98 "1941": 0x98 is the one byte Windows-1251 gives no character.
    const QString file = path(QStringLiteral("odd.txt"));
    writeFile(file, QByteArray("\xD4\xEE\xF2\xEE\x98" "1941\r\n7"));
    dialogs.answerButton(QMessageBox::No);
    dialogs.answerFile(file);
    form->actOpen->trigger();
    // The unassigned byte comes out as '?' in the title.
    EXPECT_EQ(form->title(), QStringLiteral("Фото?1941"));
    // Two boxes: the question before Open and an Information note naming the file and the title as
    // read.
    ASSERT_EQ(dialogs.messages().size(), 2);
    const ScriptedDialogs::Call told = dialogs.messages().last();
    EXPECT_EQ(told.icon, Dialogs::Icon::Information);
    EXPECT_TRUE(told.text.contains(QStringLiteral("odd.txt")) && told.text.contains(QStringLiteral("«Фото?1941»")))
        << told.text.toStdString();

    form->actSave->trigger();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();
    // Saving writes the '?' byte, so the file no longer holds the unassigned byte.
    EXPECT_EQ(bytesOf(file), QByteArray("\xD4\xEE\xF2\xEE?1941\r\n7"));
    dialogs.answerFile(file);
    form->actOpen->trigger(); // saved: no question, and nothing left to tell
    // No box was added, because the rewritten file decodes without any replacement.
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(form->title(), QStringLiteral("Фото?1941"));
}

TEST_F(SelectionWindow, ClosingAsksOnlyForUnsavedRows)
{
    addDocument(1, QStringLiteral("a"));
    form->show();
    form->close(); // empty: no question
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.messages().isEmpty());

    form->show();
    form->AddToSelection(QStringLiteral("1"));
    // Cancel keeps the window open.
    dialogs.answerButton(QMessageBox::Cancel);
    form->close();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(dialogs.messages().size(), 1);
    // Closing offers three buttons, where New and Open offer two.
    EXPECT_EQ(dialogs.messages()[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Warning);

    dialogs.answerButton(QMessageBox::Cancel);
    QTest::keyClick(form->grSelection, Qt::Key_Escape); // Esc asks too
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(dialogs.messages().size(), 2);

    dialogs.answerButton(QMessageBox::No);
    // No closes without saving.
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->idsText(), QStringLiteral("1")); // hidden, not dropped

    // Yes saves and closes; after the save, closing asks no more until the selection changes.
    form->show();
    dialogs.answerButton(QMessageBox::Yes);
    dialogs.answerFile(path(QStringLiteral("closing.txt")));
    form->close();
    EXPECT_FALSE(form->isVisible());
    // The initial selection's title is empty, so the file begins with a bare CRLF before the ids.
    EXPECT_EQ(bytesOf(path(QStringLiteral("closing.txt"))), QByteArray("\r\n1"));
    form->show();
    form->close();
    // Four boxes so far: the three above and the one answered Yes. The save made the selection
    // saved, so this show and close asked nothing.
    EXPECT_EQ(dialogs.messages().size(), 4);
    form->show();
    // Adding the same id again still counts as a change and makes the selection unsaved.
    form->AddToSelection(QStringLiteral("1"));
    dialogs.answerButton(QMessageBox::Cancel);
    form->close();
    EXPECT_EQ(dialogs.messages().size(), 5);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SelectionWindow, TheDateTitleSortsByYearAndOnlyTwoTitlesSort)
{
    // fnum, date, year and caption are each ordered differently, so every sort shows in the id
    // order.
    addDocument(1, QStringLiteral("Б"), QStringLiteral("весна 1990"), 1990, QStringLiteral("2"));
    addDocument(2, QStringLiteral("В"), QStringLiteral("около 1905"), 1905, QStringLiteral("1"));
    addDocument(3, QStringLiteral("а"), QStringLiteral("2001"), 2001, QStringLiteral("3"));
    form->resize(700, 300);
    form->show();
    form->AddToSelection(QStringLiteral("1, 2, 3"));
    const QStringList before = column("id");

    clickTitle(0); // "Фонд" does not sort
    // The click leaves the rows in their order and shows no sort indicator.
    EXPECT_EQ(column("id"), before);
    EXPECT_FALSE(form->grSelection->horizontalHeader()->isSortIndicatorShown());

    clickTitle(5);
    // The order follows the year column, not the text: as text "2001" would come before the
    // Cyrillic dates, but by year 1905 < 1990 < 2001.
    EXPECT_EQ(column("custom_date"), (QStringList{"около 1905", "весна 1990", "2001"}));
    clickTitle(5);
    // A second click on the same title reverses the order, and the indicator stays on column 5.
    EXPECT_EQ(column("custom_date"), (QStringList{"2001", "весна 1990", "около 1905"}));
    EXPECT_EQ(form->grSelection->horizontalHeader()->sortIndicatorSection(), 5);
    clickTitle(4);
    // Lower-case "а" sorts before "Б" and "В", so the caption sort ignores case.
    EXPECT_EQ(column("caption"), (QStringList{"а", "Б", "В"}));

    // The grid's find dialog moves to the next row showing the text, round again at the end.
    form->mySelect.setRecNo(0);
    // After the caption sort, row 0 holds "а" dated 2001, which does not contain "19". The search
    // moves on to the next row whose text does.
    dialogs.answerInput(QStringLiteral("19"));
    form->activateWindow();
    // The window must be active for the key sequence to be delivered to the grid.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->grSelection->setFocus();
    QTest::keySequence(form->grSelection, QKeySequence::Find);
    EXPECT_EQ(form->mySelect.value(QStringLiteral("caption")).toString(), QStringLiteral("Б")); // весна 1990
    dialogs.answerInput(std::nullopt); // cancelled: the box gives the last text back, so it finds the next
    QTest::keyClick(form->grSelection, Qt::Key_F3); // the main list's key works here too
    EXPECT_EQ(form->mySelect.value(QStringLiteral("caption")).toString(), QStringLiteral("В")); // около 1905
    // The grid's current row follows the dataset's record after each find.
    EXPECT_EQ(form->grSelection->currentIndex().row(), form->mySelect.recNo());
    dialogs.answerInput(QStringLiteral("нет такого"));
    form->actFind->trigger();
    EXPECT_EQ(dialogs.messages().last().text, QStringLiteral("Текст «нет такого» не найден."));
    // A failed search reports the text and leaves the current record where it was.
    EXPECT_EQ(form->mySelect.value(QStringLiteral("caption")).toString(), QStringLiteral("В"));

    // The columns fill the grid within their bounds.
    const QHeaderView *header = form->grSelection->horizontalHeader();
    int total = 0;
    // The six sections together fill the viewport exactly. Column 0 keeps 75 pixels, and the date
    // column is held to at most 100.
    for (int c = 0; c < 6; ++c)
        total += header->sectionSize(c);
    EXPECT_EQ(total, form->grSelection->viewport()->width());
    EXPECT_EQ(header->sectionSize(0), 75);
    EXPECT_LE(header->sectionSize(5), 100);
    EXPECT_EQ(form->grSelection->model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Дата"));
}

TEST_F(SelectionWindow, ExportDropDownRepeatsTheLastKind)
{
    // The plain document list is the kind chosen at start.
    EXPECT_TRUE(form->actDocs->isChecked());
    EXPECT_EQ(form->btnExport->defaultAction(), form->actExport);
    EXPECT_EQ(form->btnExport->popupMode(), QToolButton::MenuButtonPopup);
    // The button runs actExport when pressed and offers the three kinds, in this order, from its
    // arrow.
    EXPECT_EQ(form->btnExport->menu()->actions(), (QList<QAction *>{form->actDocs, form->actDocwImg, form->actFiles}));
    form->actExport->trigger(); // the list without images, still chosen
    EXPECT_TRUE(form->actDocs->isChecked());

    form->actDocwImg->trigger();
    EXPECT_TRUE(form->actDocwImg->isChecked());
    EXPECT_FALSE(form->actDocs->isChecked());
    // Choosing a kind makes it the checked one and copies its icon to actExport. cacheKey compares
    // the icon itself, not just its look.
    EXPECT_EQ(form->actExport->icon().cacheKey(), form->actDocwImg->icon().cacheKey());
    form->actExport->trigger();
    EXPECT_TRUE(form->actDocwImg->isChecked());

    // The image files need documents: an empty selection is refused before any dialog (as the
    // lists above were).
    dialogs.clear();
    form->actFiles->trigger();
    ASSERT_EQ(errors().size(), 1);
    // The empty selection is refused with one error, and no folder dialog appears.
    EXPECT_EQ(count("folder"), 0);
}

TEST_F(SelectionWindow, ExportWritesLzwTiffsNamedByCaptionAndSkipsDocumentsWithoutImage)
{
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    CodecParams params;
    params.applyFixed();
    params.applyQuality(90);
    // A caption with ':', guillemets, '/' and '?' exercises the file naming.
    addDocument(7, QStringLiteral("Вид: «Мост»/1905?"));
    addDocument(8, QStringLiteral("без изображения"));
    addDocument(9, QStringLiteral("tiff"));
    addImage(7, images::encodeJpeg(picture, params));
    addImage(9, images::encodeTiff(picture.scaled(32, 24), params));
    form->AddToSelection(QStringLiteral("7, 8, 9"));
    // Record 1 is made current so the test can check that the export puts the current record back.
    form->mySelect.setRecNo(1);

    FolderCatcher catcher;
    // Until unsetUrlHandler, every file URL goes to the catcher instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString folder = path(QStringLiteral("out"));
    QDir().mkpath(folder);
    writeFile(QDir(folder).filePath(QStringLiteral("9_tiff.tiff")), "old"); // replaced
    dialogs.answerFolder(folder);
    form->actFiles->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(errors().isEmpty()) << errors().join('\n').toStdString();

    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Each name is the id, '_', then the caption with ':', '/' and '?' turned into '_' and the
    // guillemets kept, plus ".tiff". Document 8 has no image and gets no file.
    EXPECT_EQ(files, (QStringList{"7_Вид_ «Мост»_1905_.tiff", "9_tiff.tiff"}));
    for (const QString &name : files) {
        const QString file = QDir(folder).filePath(name);
        // libtiff takes a local 8-bit path, hence QFile::encodeName for the Cyrillic names.
        TIFF *tif = TIFFOpen(QFile::encodeName(file).constData(), "r");
        ASSERT_NE(tif, nullptr) << name.toStdString();
        uint16_t compression = 0;
        // Both the stored JPEG and the stored TIFF come out LZW-compressed.
        TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(compression, COMPRESSION_LZW) << name.toStdString();
        TIFFClose(tif);
    }
    const QImage first = images::readImageFile(QDir(folder).filePath(files.value(0)));
    EXPECT_EQ(first.size(), QSize(64, 48));
    // JPEG is lossy, so the green channel is checked within 8 of the value filled in.
    EXPECT_NEAR(qGreen(first.pixel(10, 10)), 200, 8);
    // The TIFF source keeps its own 32×24 size; nothing is rescaled to the other picture.
    EXPECT_EQ(images::readImageFile(QDir(folder).filePath(QStringLiteral("9_tiff.tiff"))).size(), QSize(32, 24));

    EXPECT_EQ(form->panelText(1), QStringLiteral("Выгрузка изображений завершена!"));
    // A finished export opens the target folder once.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(form->actFiles->isChecked());
    EXPECT_EQ(form->actExport->icon().cacheKey(), form->actFiles->icon().cacheKey());
    // After the export, the dataset is back on record 1 and the window is enabled again.
    EXPECT_EQ(form->mySelect.recNo(), 1);
    EXPECT_TRUE(form->isEnabled());

    // The drop-down's button repeats the image export; a folder that cannot be written is an error
    // and the window is usable again.
    dialogs.answerFolder(path(QStringLiteral("no/such/folder")));
    form->actExport->trigger();
    // The second folder dialog shows the button repeated the image export chosen before.
    EXPECT_EQ(count("folder"), 2);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(form->isEnabled());
    // After the failure, the status panel no longer shows the in-progress text.
    EXPECT_NE(form->panelText(1), QStringLiteral("Идёт выгрузка изображений, пожалуйста подождите"));

    // A direct call writes into the same folder, overwriting the files. It counts both images
    // written and document 8 skipped.
    const ExportResult direct = ExportImageFiles(*db, form->mySelect, folder);
    EXPECT_EQ(direct.written, 2);
    EXPECT_EQ(direct.skipped, 1);
}

TEST_F(SelectionWindow, StoppedExportSaysHowManyFilesItWrote)
{
    // Pictures large enough that forty of them take a while to write.
    QImage picture(1600, 1200, QImage::Format_RGB888);
    // A varied pattern keeps the JPEG large, so writing forty files takes long enough to be
    // stopped.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255));
    CodecParams params;
    params.applyFixed();
    // One encoded JPEG is shared by all forty documents.
    const QByteArray jpeg = images::encodeJpeg(picture, params);
    QStringList ids;
    for (int id = 1; id <= 40; ++id) {
        addDocument(id, QStringLiteral("Снимок %1").arg(id));
        addImage(id, jpeg);
        ids << QString::number(id);
    }
    form->AddToSelection(ids.join(QStringLiteral(", ")));
    form->show();

    FolderCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString folder = path(QStringLiteral("out"));
    QDir().mkpath(folder);
    dialogs.answerFolder(folder);
    // The watch is created before the export starts. The test later checks that Stop was pressed
    // on the progress window and what caption it showed.
    ProgressWatch watch(100);
    form->actFiles->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    EXPECT_TRUE(watch.pressedStop);
    EXPECT_EQ(watch.caption, QStringLiteral("Выгрузка изображений"));
    const int written = int(QDir(folder).entryList(QDir::Files).size());
    EXPECT_GT(written, 0);
    // Some files but not all forty were written before the stop took effect.
    EXPECT_LT(written, 40);
    ASSERT_FALSE(dialogs.messages().isEmpty());
    EXPECT_EQ(dialogs.messages().last().text,
              QStringLiteral("Выгрузка остановлена. Записано файлов: %1 (из 40 документов).").arg(written));
    EXPECT_TRUE(catcher.urls.isEmpty()) << "a stopped export opens no folder";
    // A stopped export does not leave the finished text in the status panel.
    EXPECT_NE(form->panelText(1), QStringLiteral("Выгрузка изображений завершена!"));
}

namespace {

// Types text as the keyboard would, letter by letter (QTest's own typing takes Latin letters only).
void typeText(QWidget *widget, const QString &text)
{
    // Every character goes as Key_A carrying that character as its text; the line edit inserts the
    // text, so any letter can be typed.
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_A, QString(ch), Qt::NoModifier);
}

} // namespace

TEST_F(SelectionWindow, TheTitleIsShownEditedSavedAndNamesTheFile)
{
    addDocument(5, QStringLiteral("Пятый"));
    const QString file = path(QStringLiteral("Парад 1945.txt"));
    // Title line, CRLF, then the single id, encoded as the form expects to read it.
    writeFile(file, cp1251::encode(QStringLiteral("Парад 1945\r\n5")));
    dialogs.answerButton(QMessageBox::No); // the question about the initial, unsaved selection
    dialogs.answerFile(file);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Sent to whichever widget has focus, so the shortcut is reached the way a user's key press
    // would reach it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->edTitle->text(), QStringLiteral("Парад 1945"));

    // Alt+З from the list reaches the field; typed there, the title is the selection's: unsaved
    // until written.
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(u'З'), QStringLiteral("з"), Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), form->edTitle);
    // Selecting all makes the typed text replace the old title.
    form->edTitle->selectAll();
    typeText(form->edTitle, QStringLiteral("Парад: «Победа» 9/5"));
    EXPECT_EQ(form->title(), QStringLiteral("Парад: «Победа» 9/5"));
    EXPECT_TRUE(form->windowTitle().contains(form->title()));
    // Editing the title alone makes the selection unsaved.
    EXPECT_FALSE(form->isSaved());
    // Ctrl+S works from inside the field and writes to the bound file without a dialog.
    QTest::keyClick(form->edTitle, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(form->isSaved());
    EXPECT_EQ(bytesOf(file), cp1251::encode(QStringLiteral("Парад: «Победа» 9/5\r\n5")));

    // A new selection's save proposes a name made from its title, safe characters only.
    form->actNew->trigger();
    EXPECT_EQ(form->edTitle->text(), QStringLiteral("Новая подборка"));
    form->AddToSelection(QStringLiteral("5"));
    form->edTitle->selectAll();
    typeText(form->edTitle, QStringLiteral("Город: /Мосты/ \"*?\" 1905."));
    dialogs.answerFile(path(QStringLiteral("город.txt")));
    form->actSave->trigger();
    EXPECT_EQ(dialogs.calls().last().kind, QStringLiteral("saveFile"));
    // Each ':' or '/' becomes '_', the run `"*?"` collapses to a single '_', and the trailing '.'
    // is dropped: "Город_ _Мосты_ _ 1905".
    EXPECT_EQ(dialogs.calls().last().preset, QStringLiteral("Город_ _Мосты_ _ 1905"));
    // The file itself keeps the title as typed; only the proposed name is changed.
    EXPECT_TRUE(bytesOf(path(QStringLiteral("город.txt"))).startsWith(cp1251::encode(QStringLiteral("Город: /Мосты/"))));
}

TEST(SelectionRules, FileNameFromTheTitle)
{
    const struct
    {
        QString title, name;
    } cases[] = {
        {QStringLiteral("Парад 1945"), QStringLiteral("Парад 1945")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc_passwd")},
        {QStringLiteral("  a\tb  "), QStringLiteral("a b")},
        {QStringLiteral("Выставка: «Мосты», 1-я часть"), QStringLiteral("Выставка_ _Мосты_, 1-я часть")},
        {QStringLiteral("???"), QStringLiteral("Подборка")},
        {QString(), QStringLiteral("Подборка")},
        {QString(150, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(selection::selectionFileName(c.title), c.name) << c.title.toStdString();
}

class MainWindowSelection : public SelectionWindow
{
protected:
    void openMain()
    {
        form.reset(); // the main window makes its own on demand
        // The main window is created on the same data module and shown, and it creates its own
        // selection form on demand.
        window = testenv::shownMainWindow(*db);
    }
    void TearDown() override
    {
        // Destroying the main window must also clear the shared selection form pointer, as the
        // next line expects.
        window.reset();
        EXPECT_EQ(ui::shared().selectionForm, nullptr);
        SelectionWindow::TearDown();
    }
    // Dereferences without a check, so it is only valid after the main window has created the
    // form.
    TSelectionForm &selection() const { return *ui::shared().selectionForm; }
    void goTo(qint64 id)
    {
        // locate moves the main list's current record; the popup handler then sets which items are
        // visible for that row.
        ASSERT_TRUE(db->myDocs.locate(QStringLiteral("id"), id));
        window->PopupMenu1Popup();
    }
    std::unique_ptr<TMainFrm> window;
};

TEST_F(MainWindowSelection, ThePopupOffersRemoveOnlyForMembersAnd12IsNot112)
{
    addDocument(12, QStringLiteral("двенадцать"));
    addDocument(112, QStringLiteral("сто двенадцать"));
    addDocument(7, QStringLiteral("семь"));
    openMain();
    goTo(7);
    EXPECT_TRUE(window->miSelect->isVisible());
    EXPECT_FALSE(window->miRemoveFrom->isVisible());
    // The first add creates the selection window and shows it.
    window->miSelect->trigger();
    ASSERT_NE(ui::shared().selectionForm, nullptr);
    EXPECT_TRUE(selection().isVisible());
    EXPECT_EQ(selection().idsText(), QStringLiteral("7"));
    goTo(112);
    window->miSelect->trigger();
    EXPECT_EQ(selection().idsText(), QStringLiteral("7, 112"));

    goTo(12); // not a member, though 112 ends with 12
    EXPECT_TRUE(window->miSelect->isVisible());
    EXPECT_FALSE(window->miRemoveFrom->isVisible());
    // Triggering the hidden item anyway changes nothing, because 12 is not a member.
    window->miRemoveFrom->trigger();
    EXPECT_EQ(selection().idsText(), QStringLiteral("7, 112"));

    goTo(112);
    EXPECT_FALSE(window->miSelect->isVisible());
    EXPECT_TRUE(window->miRemoveFrom->isVisible());
    // The '&' of the mnemonic is stripped before comparing the text.
    EXPECT_EQ(window->miRemoveFrom->text().remove(u'&'), QStringLiteral("Удалить из подборки"));
    selection().hide();
    window->miRemoveFrom->trigger();
    EXPECT_EQ(selection().idsText(), QStringLiteral("7"));
    // Removing does not show the window.
    EXPECT_FALSE(selection().isVisible()); // removing does not show the window
    window->actSelect->trigger();
    // The main window's own command shows the window.
    EXPECT_TRUE(selection().isVisible());
}

TEST_F(MainWindowSelection, AddAllTakesTheFilteredListInOrderAndKeepsTheCurrentRow)
{
    for (int id = 1; id <= 6; ++id)
        addDocument(id, QStringLiteral("д%1").arg(id), {}, id % 2 ? 1990 : 2000, QString::number(10 - id));
    openMain();
    db->myDocs.setFilterSQL(QStringLiteral("year = 1990"));
    ASSERT_EQ(db->myDocs.recordCount(), 3);
    QStringList inOrder;
    // Column 0 of the filtered list is read in its own order, to compare with the ids the
    // selection receives.
    for (int r = 0; r < 3; ++r)
        inOrder << db->myDocs.valueAt(r, 0).toString();
    db->myDocs.setRecNo(1);
    // Lets the grid catch up with the new current record before its row is read.
    QApplication::processEvents();
    const int gridRow = window->MainGrid->currentIndex().row();
    const QVariant current = db->myDocs.value(0);

    window->miSelectAll->trigger();
    EXPECT_EQ(selection().idsText(), inOrder.join(QStringLiteral(", ")));
    EXPECT_EQ(selection().mySelect.recordCount(), 3);
    EXPECT_TRUE(selection().isVisible());
    // Adding the whole list leaves the current record, its position and the grid row where they
    // were.
    EXPECT_EQ(db->myDocs.value(0), current);
    EXPECT_EQ(db->myDocs.recNo(), 1);
    EXPECT_EQ(window->MainGrid->currentIndex().row(), gridRow);

    db->myDocs.setFilterSQL(QStringLiteral("year = 1"));
    window->miSelectAll->trigger(); // an empty list adds nothing
    EXPECT_EQ(selection().idsText(), inOrder.join(QStringLiteral(", ")));
}

TEST_F(MainWindowSelection, AddAndRemoveTakeEveryChosenRowInListOrder)
{
    for (int id = 1; id <= 5; ++id)
        addDocument(id, QStringLiteral("д%1").arg(id));
    openMain();
    // With the list sorted by id, row r holds document r + 1.
    db->myDocs.setSortField(QStringLiteral("id"));
    db->myDocs.refresh();
    // Rows 4, 1 and 3 chosen with Ctrl, in that order, as a person does.
    const auto click = [this](int row, Qt::KeyboardModifiers modifiers) {
        // The click goes to the centre of column 4 of the given row.
        const QRect cell = window->MainGrid->visualRect(window->MainGrid->model()->index(row, 4));
        QTest::mouseClick(window->MainGrid->viewport(), Qt::LeftButton, modifiers, cell.center());
    };
    click(3, Qt::NoModifier);
    click(0, Qt::ControlModifier);
    // Rows 3, 0 and 2 are ids 4, 1 and 3, chosen in that order.
    click(2, Qt::ControlModifier);
    ASSERT_EQ(window->MainGrid->selectionModel()->selectedRows().size(), 3);
    window->PopupMenu1Popup();
    window->miSelect->trigger();
    // Ids are added in list order, not in the order they were clicked.
    EXPECT_EQ(selection().idsText(), QStringLiteral("1, 3, 4")) << "every chosen row, in the list's order";
    EXPECT_EQ(selection().mySelect.recordCount(), 3);

    click(1, Qt::NoModifier); // one row: the current one alone
    window->PopupMenu1Popup();
    window->miSelect->trigger();
    EXPECT_EQ(selection().idsText(), QStringLiteral("1, 3, 4, 2"));

    click(0, Qt::NoModifier);
    // Rows 0 to 2 are ids 1, 2 and 3. The current row, id 3, is a member, so the popup offers
    // Remove.
    click(2, Qt::ShiftModifier); // rows 1 to 3, the current one a member
    window->PopupMenu1Popup();
    ASSERT_TRUE(window->miRemoveFrom->isVisible());
    window->miRemoveFrom->trigger();
    // Remove takes every chosen row, including 2 added later, leaving only 4.
    EXPECT_EQ(selection().idsText(), QStringLiteral("4"));
}

} // namespace

#include "SelectionFormTest.moc"
