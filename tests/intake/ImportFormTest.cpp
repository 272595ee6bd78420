/*
 * Tests the folder import window and the main window's open-file and import commands against a
 * fresh catalogue and a temporary folder of real and broken image files. The ImportForm fixture
 * shows a TImportForm wired to the fixture's topic chooser; its tests fill the folder, click
 * buttons, then read the log line by line and count catalogue rows with SQL. The ImportCommands
 * fixture shows the main window and connects its import commands to the card. Every dialog the
 * code under test opens is modal, so each answer or scripted action (dialogs.answer*, a zero-delay
 * timer, whenModal) must be queued before the click or trigger that blocks in that dialog's event
 * loop.
 */
#include "ImportFixture.h"

#include "app/ImportCommands.h"
#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "images/ImageStore.h"
#include "intake/forms/ImportForm.h"
#include "ui/FileChooser.h"
#include "ui/Help.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

// Each test gets a shown import window over the fixture's catalogue and temporary folder.
class ImportForm : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // The form gets db.get() without owning it; TearDown destroys it before the base fixture
        // tears down.
        form = std::make_unique<TImportForm>(nullptr, db.get());
        // Topic choosing goes to the fixture's chooser, so a timer queued on topics can drive it
        // while the form waits.
        form->chooseTopics = chooseTopicsWith(*topics);
        form->show();
        // Waiting for exposure makes the later isVisible checks on labels and buttons meaningful.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        // The form must go first, while the catalogue it points to is still in place.
        form.reset();
        ImportFixture::TearDown();
    }
    // An empty log splits into one empty string, so tests use value(i) or check the size before
    // indexing.
    QStringList log() const { return form->mLog->toPlainText().split(QLatin1Char('\n')); }
    // Good files named by the convention: fond 1, inventory 1, unit 1, sheets from..to.
    void goodFiles(int from, int to, const QString &subfolder = {})
    {
        // The sheet is padded to two digits, e.g. sheet 7 gives "Ф.1.Оп.1.Д.1.Л.07.Лист 07.jpg".
        // It also seeds the image, so every file's content differs.
        for (int sheet = from; sheet <= to; ++sheet)
            imageFile(subfolder + QStringLiteral("Ф.1.Оп.1.Д.1.Л.%1.Лист %1.jpg").arg(sheet, 2, 10, QLatin1Char('0')), sheet);
    }
    // The cells of a row of the name check.
    QStringList row(int r) const
    {
        // Reads every column of a preview row. Each cell is expected to hold an item, since item()
        // is dereferenced as is. In the tests the seventh column carries the refusal text.
        QStringList cells;
        for (int c = 0; c < form->tblPreview->columnCount(); ++c)
            cells << form->tblPreview->item(r, c)->text();
        return cells;
    }
    void run(const QString &folderText)
    {
        // Tests read results right after the click, so the import is expected to finish before the
        // click returns. Timers queued beforehand fire while it processes events.
        form->edFolder->setText(folderText);
        form->btnRun->click();
    }

    std::unique_ptr<TImportForm> form;
};

} // namespace

// The labels are compared with '&' removed, so mnemonics may change without breaking these texts.
TEST_F(ImportForm, StartsEmptyWithTheGivenTexts)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Импорт изображений из папки"));
    EXPECT_EQ(form->lblFolder->text().remove(u'&'), QStringLiteral("Папка с изображениями"));
    EXPECT_EQ(form->chbRecursive->text().remove(u'&'), QStringLiteral("Включая вложенные папки"));
    EXPECT_TRUE(form->chbRecursive->isChecked());
    EXPECT_EQ(form->lblTopics->text().remove(u'&'), QStringLiteral("Задать всем импортируемым документам тематику"));
    EXPECT_TRUE(form->edTopics->isReadOnly());
    EXPECT_EQ(form->lblProgress->text(), QStringLiteral("Ход выполнения"));
    EXPECT_EQ(form->lblTimeLeft->text(), QStringLiteral("Осталось времени: "));
    EXPECT_FALSE(form->lblTimeLeft->isVisible());
    EXPECT_FALSE(form->lblTime->isVisible());
    EXPECT_TRUE(form->mLog->isReadOnly());
    EXPECT_EQ(form->btnRun->text().remove(u'&'), QStringLiteral("Начать импорт"));
    EXPECT_TRUE(form->edFolder->text().isEmpty());
    EXPECT_TRUE(form->ImportTopics.isEmpty());

    // The ellipsis asks for a folder with the given title; the chosen one becomes the text.
    dialogs.answerFolder(tmp.path());
    // The folder answer was queued before the click, and the single recorded call shows which kind
    // of dialog was asked for and with what caption.
    form->btnFolder->click();
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls()[0].kind, QStringLiteral("folder"));
    EXPECT_EQ(dialogs.calls()[0].caption, QStringLiteral("Выберите папку, фотографии из которой желаете занести в базу данных"));
    EXPECT_EQ(form->edFolder->text(), tmp.path());
}

TEST_F(ImportForm, AFolderImportMakesOneDocumentPerImageWithTheTopicsAndLogsEveryFile)
{
    // A root topic (parent 0) with one child. The chooser's tree shows "Все" at the top and
    // "Парады" as its first child.
    db->MyServer.execute(QStringLiteral("INSERT INTO topics (id, topic, parent_id) VALUES (1, 'Все', 0), (2, 'Парады', 1)"));
    // The topic chooser picks "Парады" and answers OK.
    QTimer::singleShot(0, topics.get(), [this] {
        // Runs once the chooser's modal loop starts. It expands the root, makes its first child
        // current and confirms.
        QStandardItem *all = topics->topicsModel->item(0);
        topics->tvTopics->expand(all->index());
        topics->tvTopics->selectionModel()->setCurrentIndex(all->child(0)->index(), QItemSelectionModel::ClearAndSelect);
        topics->btnOk->click();
    });
    form->btnTopics->click();
    // The edit shows topic names joined by "; ", while ImportTopics keeps the ids in the form
    // "2.;", the same text later stored in topic_list.
    EXPECT_EQ(form->edTopics->text(), QStringLiteral("Парады; "));
    EXPECT_EQ(form->ImportTopics, QStringLiteral("2.;"));

    // The folder holds 14 candidate files: 6 + broken + 3 + foreign + 2 good JPEGs at the top and
    // one nested TIFF. The .txt and .png files are left out of the count.
    goodFiles(1, 6);
    // JPEG marker bytes followed by junk, so the name passes the parser but the content cannot be
    // read.
    const QString broken = plainFile(QStringLiteral("Ф.1.Оп.1.Д.1.Л.07.Испорчен.jpg"), "\xFF\xD8\xFF\xE0 broken");
    goodFiles(8, 10);
    // A valid image whose name has a character outside the accepted set; it is refused, and the
    // error line quotes that character.
    const QString foreign = imageFile(QStringLiteral("Ф.1.Оп.1.Д.1.Л.11.Снеговик ☃.jpg"));
    goodFiles(12, 13);
    imageFile(QStringLiteral("вложенная/Ф.2.Оп.5.Д.7.Л.1.Мост.tif"));
    plainFile(QStringLiteral("описание.txt"));
    imageFile(QStringLiteral("обложка.png"));

    // The trailing slash is stripped by the folder check, as the FolderChecks test shows.
    run(tmp.path() + QLatin1Char('/'));

    const QStringList lines = log();
    ASSERT_GE(lines.size(), 5);
    // The first line carries something before " Запуск" that is not checked here, so only its
    // ending is compared.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" Запуск"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Создание списка файлов"));
    EXPECT_EQ(lines[2], QStringLiteral("Всего файлов: 14"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Обработка файла ") + broken));
    EXPECT_TRUE(lines.contains(QStringLiteral("Обработка файла ") + tmp.path()
                               + QStringLiteral("/вложенная/Ф.2.Оп.5.Д.7.Л.1.Мост.tif")));
    // Each failure is told under its file, and the import went on.
    const qsizetype brokenAt = lines.indexOf(QStringLiteral("Обработка файла ") + broken);
    // Each error is the line right after its file's "Обработка файла" line. value() keeps a
    // missing index from throwing.
    EXPECT_TRUE(lines.value(brokenAt + 1).startsWith(QStringLiteral("Ошибка: "))) << lines.value(brokenAt + 1).toStdString();
    const qsizetype foreignAt = lines.indexOf(QStringLiteral("Обработка файла ") + foreign);
    EXPECT_TRUE(lines.value(foreignAt + 1).contains(QStringLiteral("☃"))) << lines.value(foreignAt + 1).toStdString();
    // The last three lines are the summary: 14 read, 12 made, 2 refused (the broken and the
    // foreign one), then the error warning.
    EXPECT_TRUE(lines[lines.size() - 3].startsWith(QStringLiteral("Импорт завершен. Затрачено времени: ")));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Прочитано файлов: 14, создано документов: 12, отклонено файлов: 2"));
    EXPECT_EQ(lines.last(), QStringLiteral("Внимание! Были обнаружены ошибки импорта: 2"));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 12);
    // Every created document has the chosen topics and file = 1, i.e. all 12 took the topic string
    // set above.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE topic_list = '2.;' AND file = 1")), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE fnum = '2' AND onum = '5' AND dnum = '7' "
                                   "AND caption = 'Мост. '")),
              1);
    // A refused file leaves no document without its image row.
    EXPECT_EQ(halfDocuments(), 0);
    EXPECT_EQ(db->myDocs.recordCount(), 12);
    // Finished: the inputs are back, the bar at its end, the time left put away; the estimate had
    // begun.
    EXPECT_TRUE(form->btnRun->isEnabled());
    EXPECT_TRUE(form->edFolder->isEnabled());
    // Value and maximum both equal the file count, so the bar ended full.
    EXPECT_EQ(form->pbProgress->value(), 14);
    EXPECT_EQ(form->pbProgress->maximum(), 14);
    // The time-left label is hidden again but still holds an h:m:s text. With 14 files the run
    // reached the twelfth, from which TimeLeftText starts estimating.
    EXPECT_FALSE(form->lblTime->isVisible());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+:\\d+:\\d+$")).match(form->lblTime->text()).hasMatch())
        << form->lblTime->text().toStdString();

    // Without subfolders the nested file is not taken; the log starts afresh.
    form->chbRecursive->setChecked(false);
    // The second run imports into the same catalogue. fnum '2' stays at one row because the nested
    // TIFF is not read again without subfolders.
    run(tmp.path());
    EXPECT_EQ(log().value(2), QStringLiteral("Всего файлов: 13"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE fnum = '2'")), 1);
}

TEST_F(ImportForm, NamesWrittenOnWindowsAreCountedReadAsWindows1251AndImported)
{
    // Each name is written in Windows-1251 bytes; the folder "Архив" is also such a name.
    const QString parade = windowsNamedFile(QStringLiteral("Ф.3.Оп.2.Д.9.Л.4.Парад.jpg"), jpegBytes());
    const QString broken = windowsNamedFile(QStringLiteral("Ф.3.Оп.2.Д.9.Л.5.Испорчен.jpg"), "not an image");
    const QString bridge = windowsNamedFile(QStringLiteral("Архив/Ф.4.Оп.1.Д.1.Л.1.Мост.tif"), tiffBytes());
    imageFile(QStringLiteral("Ф.5.Оп.1.Д.1.Л.1.Утро.jpg"));

    // The name check reads them as they were written.
    form->edFolder->setText(tmp.path());
    // The name check parses names only, so the broken file still gets a normal row. Only the first
    // two rows are compared.
    form->btnPreview->click();
    ASSERT_EQ(form->tblPreview->rowCount(), 4);
    EXPECT_EQ(row(0), QStringList({"Архив/Ф.4.Оп.1.Д.1.Л.1.Мост.tif", "4", "1", "1", "1", "Мост. ", ""}));
    EXPECT_EQ(row(1), QStringList({"Ф.3.Оп.2.Д.9.Л.4.Парад.jpg", "3", "2", "9", "4", "Парад. ", ""}));

    run(tmp.path());
    const QStringList lines = log();
    EXPECT_EQ(lines.value(2), QStringLiteral("Всего файлов: 4"));
    for (const QString &file : {parade, broken, bridge})
        EXPECT_TRUE(lines.contains(QStringLiteral("Обработка файла ") + file)) << file.toStdString();
    const qsizetype brokenAt = lines.indexOf(QStringLiteral("Обработка файла ") + broken);
    // The error for the broken file quotes its full path in «», read back as a proper Unicode
    // name.
    EXPECT_TRUE(lines.value(brokenAt + 1).startsWith(QStringLiteral("Ошибка: "))) << lines.value(brokenAt + 1).toStdString();
    EXPECT_TRUE(lines.value(brokenAt + 1).contains(QStringLiteral("«") + broken + QStringLiteral("»")));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Прочитано файлов: 4, создано документов: 3, отклонено файлов: 1"));
    EXPECT_EQ(lines.last(), QStringLiteral("Внимание! Были обнаружены ошибки импорта: 1"));
    EXPECT_EQ(form->pbProgress->value(), 4);
    EXPECT_EQ(form->pbProgress->maximum(), 4);

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE fnum = '3' AND onum = '2' AND dnum = '9' "
                                   "AND list = 4 AND caption = 'Парад. '")),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE fnum = '4' AND caption = 'Мост. '")), 1);
    // Sheet 5 was the broken file, so no document carries it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE list = 5")), 0);
    // One image row per created document, three in all.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 3);
    EXPECT_EQ(halfDocuments(), 0);

    // An empty folder is a whole run too: the bar ends at its end.
    QTemporaryDir empty;
    // With no files the bar is still set to its end, so value equals maximum, possibly both zero.
    run(empty.path());
    EXPECT_EQ(log().value(2), QStringLiteral("Всего файлов: 0"));
    EXPECT_EQ(form->pbProgress->value(), form->pbProgress->maximum());
}

TEST_F(ImportForm, AFolderThatCannotBeUsedIsToldAndNothingStarts)
{
    // Each case must raise exactly one information message with the given text and start nothing.
    struct Case
    {
        QString folder;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("Не указана папка с изображениями")},
        {QStringLiteral("/a/"), QStringLiteral("Не указана папка с изображениями")},
        {tmp.path() + QStringLiteral("/нет такой"), QStringLiteral("Указанная папка не существует или не доступна")},
    };
    for (const Case &c : cases) {
        // Cleared each round, so the message count is per case.
        dialogs.clear();
        run(c.folder);
        ASSERT_EQ(dialogs.messages().size(), 1) << c.folder.toStdString();
        EXPECT_EQ(dialogs.messages()[0].text, c.message);
        EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Внимание"));
        EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Information);
        // The log stays empty, which shows the run never reached its first line.
        EXPECT_EQ(form->mLog->toPlainText(), QString());
        EXPECT_TRUE(form->btnRun->isEnabled());
    }
}

TEST_F(ImportForm, CloseBoxAndEscStopAfterTheFileInHandAndKeepTheWindow)
{
    goodFiles(1, 5);
    for (const bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "close box");
        // Emptied each round, so the count below measures only that round's run.
        db->MyServer.execute(QStringLiteral("DELETE FROM photos"));
        db->MyServer.execute(QStringLiteral("DELETE FROM documents"));
        bool checked = false;
        // Runs at the first moment the import lets the window take input.
        QTimer::singleShot(0, form.get(), [&] {
            checked = true;
            EXPECT_TRUE(form->isRunning());
            // Every input is disabled during the run, so a second run or a change of folder cannot
            // be started midway.
            for (QWidget *input : std::initializer_list<QWidget *>{form->edFolder, form->btnFolder, form->chbRecursive,
                                                                  form->btnTopics, form->btnRun, form->btnPreview})
                EXPECT_FALSE(input->isEnabled()) << input->objectName().toStdString();
            EXPECT_TRUE(form->lblTime->isVisible());
            EXPECT_TRUE(form->btnStop->isVisible());
            if (byEsc)
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else
                EXPECT_FALSE(form->close());
        });
        run(tmp.path());
        EXPECT_TRUE(checked);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isRunning());
        // Fewer than five documents shows the run stopped early. Zero half documents shows the
        // file in hand was finished rather than cut off.
        EXPECT_LT(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 5);
        EXPECT_EQ(halfDocuments(), 0);
        EXPECT_TRUE(form->mLog->toPlainText().contains(QStringLiteral("Импорт остановлен пользователем")));
        EXPECT_TRUE(form->btnRun->isEnabled());
    }
    // Not running, the close box closes.
    EXPECT_TRUE(form->close());
}

TEST_F(ImportForm, TheNameCheckShowsWhatEachFileWillGive)
{
    imageFile(QStringLiteral("Ф.12.Оп.3.Д.45.Л.2.Парад на площади.jpg"));
    imageFile(QStringLiteral("под/ф.7.о.1.д.9.Вид. Москва.tif"));
    imageFile(QStringLiteral("Ф.1.Д.1.Вид ☃.jpg"));
    form->edFolder->setText(tmp.path());
    form->btnPreview->click();
    ASSERT_TRUE(form->tblPreview->isVisible());
    ASSERT_EQ(form->tblPreview->rowCount(), 3);
    // The nested file comes first with its subfolder in the name. "о" alone is read as the
    // inventory and "Вид. Москва" stays one title, as the parser tests show.
    EXPECT_EQ(row(0), QStringList({"под/ф.7.о.1.д.9.Вид. Москва.tif", "7", "1", "9", "1", "Вид. Москва. ", ""}));
    // A refused row shows the name and blank values, even for the sheet that a parsed name
    // defaults to 1. The seventh cell gives the reason.
    EXPECT_EQ(row(1).mid(0, 6), QStringList({"Ф.1.Д.1.Вид ☃.jpg", "", "", "", "", ""})); // refused
    EXPECT_TRUE(row(1)[6].contains(QStringLiteral("☃")));
    EXPECT_EQ(row(2), QStringList({"Ф.12.Оп.3.Д.45.Л.2.Парад на площади.jpg", "12", "3", "45", "2", "Парад на площади. ", ""}));
    // The name check writes nothing to the catalogue.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 0);
}

// ---- the main window's commands

namespace {

class ImportCommands : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        // Removed before the main window is built, so it does not start from settings left in that
        // file.
        QFile::remove(db->iniPath());
        main = testenv::shownMainWindow(*db);
        // Connects the window's open and import actions to the fixture's card, which the tests
        // then drive by timers queued on card.
        connectImportCommands(*main, *card);
    }
    void TearDown() override
    {
        main.reset();
        ImportFixture::TearDown();
    }
    std::unique_ptr<TMainFrm> main;
};

} // namespace

TEST_F(ImportCommands, OpenFileMakesTheDocumentShowsItInTheCardAndTheNavigatorFollows)
{
    // The file answer is queued before the action, which opens the card modally from the chosen
    // file.
    dialogs.answerFile(imageFile(QStringLiteral("Ф.Р-3.Оп.2.Д.17.Л.4.Демонстрация.jpg")));
    QString title;
    QTimer::singleShot(0, card.get(), [this, &title] {
        title = card->windowTitle();
        EXPECT_EQ(card->edFond->text(), QStringLiteral("Р-3"));
        card->btnOk->click();
    });
    main->actNewFile->trigger();
    // The card title is built from the parsed name as "Ф.x. Оп.x. Д.x. Л.x — title".
    EXPECT_EQ(title, QStringLiteral("Ф.Р-3. Оп.2. Д.17. Л.4 — Демонстрация. "));
    EXPECT_EQ(main->actNewFile->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(main->CurrentFond, QStringLiteral("Р-3"));
    EXPECT_EQ(main->CurrentUnit, QStringLiteral("17"));
    // Level 3 of the navigator is the one the test expects for the new document's unit.
    EXPECT_EQ(Navigator::levelOf(main->tvNavTree->currentIndex()), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);
}

TEST_F(ImportCommands, CancelInTheCardOfANewFileRemovesThatDocumentAndItsImage)
{
    dialogs.answerFile(imageFile(QStringLiteral("Ф.1.Оп.1.Д.1.Л.1.Первый.jpg")));
    QTimer::singleShot(0, card.get(), [this] { card->btnOk->click(); });
    main->actNewFile->trigger();
    // The first document, kept with OK, is the one every later check expects to find alone.
    const int kept = count(QStringLiteral("SELECT MAX(id) FROM documents"));

    // Cancelled at once, and cancelled after the card went on to the other document.
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved first" : "at once");
        dialogs.answerFile(imageFile(QStringLiteral("Ф.1.Оп.1.Д.1.Л.2.Второй.jpg"), 1));
        // Runs in the card of the second file. When moved, btnPrev first takes the card to the
        // kept document, and cancelling still removes the new one.
        QTimer::singleShot(0, card.get(), [this, moved] {
            EXPECT_TRUE(card->windowTitle().endsWith(QStringLiteral("Второй. "))) << card->windowTitle().toStdString();
            if (moved)
                card->btnPrev->click();
            card->btnCancel->click();
        });
        main->actNewFile->trigger();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);
        // Only one row is left, so the single id read must be the kept one.
        EXPECT_EQ(count(QStringLiteral("SELECT id FROM documents")), kept);
        // The grid's dataset also drops the cancelled record, not only the tables.
        EXPECT_EQ(db->myDocs.recordCount(), 1);
    }
}

TEST_F(ImportCommands, OpenFileTakesANameWrittenOnWindows)
{
    dialogs.answerFile(windowsNamedFile(QStringLiteral("Ф.7.Оп.1.Д.3.Л.2.Вокзал.jpg"), jpegBytes()));
    QString title;
    QTimer::singleShot(0, card.get(), [this, &title] {
        title = card->windowTitle();
        card->btnOk->click();
    });
    main->actNewFile->trigger();
    EXPECT_EQ(title, QStringLiteral("Ф.7. Оп.1. Д.3. Л.2 — Вокзал. "));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents d JOIN photos p ON p.doc_id = d.id "
                                   "WHERE d.fnum = '7' AND d.caption = 'Вокзал. ' AND d.file = 1")),
              1);
}

namespace {

// Runs act on the window of type W once it is the active modal window, as a person acts when a
// dialog appears; the watch ends with it.
template <class W>
void whenModal(std::function<void(W &)> act)
{
    // Parented to qApp so it outlives this function. Every 10 ms it checks for an active, visible
    // modal window of type W.
    auto *watch = new QTimer(qApp);
    watch->setInterval(10);
    QObject::connect(watch, &QTimer::timeout, [watch, act = std::move(act)] {
        auto *window = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible() || QApplication::activeWindow() != window)
            return;
        // The watch stops before act runs. act may open further modal windows whose event loops
        // would otherwise tick this timer again and run act twice.
        watch->stop();
        watch->deleteLater();
        act(*window);
    });
    watch->start();
}

// A key as a person presses it: to whatever has the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Needs a focus widget; the keys go wherever focus actually is, as a person's would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

// Alt and a Russian letter, as a mnemonic is pressed (QTest names only Latin keys).
void pressAlt(char16_t letter)
{
    // For 'П' this sends the key code of upper-case П with text "п" and Alt held.
    const QChar key(letter);
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(key.toUpper().unicode()),
                        QString(key.toLower()), Qt::AltModifier);
}

QString rowsOf(const QListWidget &list)
{
    QStringList out;
    // The current row is bracketed, e.g. "[Архив], Ф.7.Оп.1.Д.3.Л.2.Вокзал.jpg".
    for (int i = 0; i < list.count(); ++i)
        out << (i == list.currentRow() ? QStringLiteral("[%1]") : QStringLiteral("%1")).arg(list.item(i)->text());
    return out.join(QStringLiteral(", "));
}

} // namespace

// The command's own open dialog, driven by keys: a folder brought from Windows (its name and its
// files' names in Windows-1251) is listed as it reads, and the file chosen makes the document
// its name spells.
TEST_F(ImportCommands, TheOpenDialogListsNamesWrittenOnWindowsAndTheKeysChooseOne)
{
    windowsNamedFile(QStringLiteral("Вокзал/Ф.7.Оп.1.Д.3.Л.2.Вокзал.jpg"), jpegBytes());
    windowsNamedFile(QStringLiteral("Вокзал/опись.txt"), "not a picture");
    windowsNamedFile(QStringLiteral("Вокзал/Архив/Ф.7.Оп.1.Д.3.Л.1.Перрон.JPG"), jpegBytes(1));
    // With no scripted dialogs installed the real file chooser opens. The guard restores the
    // scripted ones even if an assertion returns early.
    Dialogs::install(nullptr); // the program's own dialogs
    const auto scripted = qScopeGuard([this] { Dialogs::install(&dialogs); });

    QStringList seen; // each listing as "folder: rows", the current one in brackets
    QStringList tabs;
    QString helpTitle, title, typeFilter;
    whenModal<TFileChooser>([&](TFileChooser &chooser) {
        const auto look = [&] {
            // The folder is shown relative to the temporary folder, so the root reads as ": …".
            seen << chooser.folder().name.mid(tmp.path().size()) + QStringLiteral(": ") + rowsOf(*chooser.lvFiles);
        };
        EXPECT_EQ(QApplication::focusWidget(), chooser.lvFiles);
        typeFilter = chooser.cbType->currentText();
        // Tab goes round the dialog in reading order.
        for (int i = 0; i < 6; ++i) {
            // Six Tabs from the file list should go once round the dialog and end on the list
            // again.
            press(Qt::Key_Tab);
            tabs << QApplication::focusWidget()->objectName();
        }
        // The path box by its letter: the folder typed, Enter goes there and into the list.
        pressAlt(u'П');
        EXPECT_EQ(QApplication::focusWidget(), chooser.edPath);
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), tmp.path());
        // Return in the path box opens the typed folder and moves focus to the list, which shows
        // only the folder "Вокзал" (the root has no files).
        press(Qt::Key_Return);
        look();
        EXPECT_EQ(QApplication::focusWidget(), chooser.lvFiles);
        // Return on a folder enters it. In "Вокзал" the .txt file is not listed and the subfolder
        // comes first, current.
        press(Qt::Key_Return); // into "Вокзал"
        look();
        press(Qt::Key_Return); // into "Архив"
        look();
        // Backspace and Alt+Up each go up one level and leave the folder just left as the current
        // row.
        press(Qt::Key_Backspace);
        look();
        press(Qt::Key_Up, Qt::AltModifier);
        look();
        press(Qt::Key_Return);
        // Only PNG pictures: the folder alone stays; back to every kind.
        pressAlt(u'Т');
        // End picks the last type filter, under which only the folder "Архив" remains. Home
        // returns to the first filter.
        press(Qt::Key_End);
        look();
        press(Qt::Key_Home);
        pressAlt(u'Ф');
        press(Qt::Key_F1);
        QApplication::processEvents();
        // F1 opens help as a child of the chooser. It is closed and the chooser reactivated so the
        // following keys reach it.
        if (auto *help = chooser.findChild<THelpFrm *>()) {
            helpTitle = help->windowTitle();
            help->close();
        }
        chooser.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&chooser));
        press(Qt::Key_Down);
        look();
        press(Qt::Key_Return);
        // Still visible after Return means no file was chosen. The chooser is rejected so the
        // trigger below can return.
        if (chooser.isVisible()) {
            ADD_FAILURE() << "nothing chosen; the dialog showed " << seen.join(QStringLiteral(" | ")).toStdString();
            chooser.reject();
            return;
        }
        // Queued while the chooser is still up, so it waits for the card that choosing the file
        // opens.
        whenModal<TUnitFrm>([&](TUnitFrm &card) {
            title = card.windowTitle();
            card.btnOk->click();
        });
    });
    main->actNewFile->trigger();

    // The type box starts on the first entry of the photo filter string.
    EXPECT_EQ(typeFilter, images::qtFileFilter(images::photoFilterText()).section(QStringLiteral(";;"), 0, 0));
    EXPECT_EQ(tabs, QStringList({"cbType", "btnOk", "btnCancel", "edPath", "btnUp", "lvFiles"}));
    EXPECT_EQ(seen.join(QLatin1Char('\n')).toStdString(),
              QStringList({": [Вокзал]",
                           "/Вокзал: [Архив], Ф.7.Оп.1.Д.3.Л.2.Вокзал.jpg",
                           "/Вокзал/Архив: [Ф.7.Оп.1.Д.3.Л.1.Перрон.JPG]",
                           "/Вокзал: [Архив], Ф.7.Оп.1.Д.3.Л.2.Вокзал.jpg",
                           ": [Вокзал]",
                           "/Вокзал: [Архив]",
                           "/Вокзал: Архив, [Ф.7.Оп.1.Д.3.Л.2.Вокзал.jpg]"})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    EXPECT_EQ(helpTitle, QStringLiteral("Тальвира — Импорт из папки"));
    EXPECT_EQ(title.toStdString(), "Ф.7. Оп.1. Д.3. Л.2 — Вокзал. ");
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents d JOIN photos p ON p.doc_id = d.id "
                                   "WHERE d.fnum = '7' AND d.list = 2 AND d.caption = 'Вокзал. '")),
              1);

    // Esc leaves the dialog and makes nothing; the dialog opens where the last file was chosen.
    QString openedIn;
    whenModal<TFileChooser>([&](TFileChooser &chooser) {
        openedIn = chooser.folder().name;
        press(Qt::Key_Escape);
    });
    main->actNewFile->trigger();
    // The second opening starts in the folder of the file chosen last, and Esc leaves without a
    // document.
    EXPECT_EQ(openedIn.toStdString(), (tmp.path() + QStringLiteral("/Вокзал")).toStdString());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
}

TEST_F(ImportCommands, OpenFileWithABrokenImageShowsTheErrorAndNoCard)
{
    // The name parses, but the image cannot be read, so the command must stop before the card.
    dialogs.answerFile(plainFile(QStringLiteral("Ф.1.Д.1.Л.1.jpg"), "\xFF\xD8\xFF\xE0 broken"));
    bool cardShown = false;
    QTimer::singleShot(0, card.get(), [this, &cardShown] {
        cardShown = card->isVisible();
        if (cardShown)
            card->btnCancel->click();
    });
    main->actNewFile->trigger();
    // Lets the queued timer run even if no modal loop ever started, so cardShown is really
    // sampled.
    QApplication::processEvents();
    EXPECT_FALSE(cardShown);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 0);
}

TEST_F(ImportCommands, ImportKeepsTheListStillWhileItRunsAndTheNavigatorShowsTheLastUnit)
{
    imageFile(QStringLiteral("Ф.5.Оп.1.Д.2.Л.1.jpg"));
    imageFile(QStringLiteral("Ф.6.Оп.4.Д.9.Л.1.jpg"));
    bool gridFrozen = false;
    QTimer::singleShot(0, main.get(), [&] {
        // Runs inside the import window's modal loop, which the import action opens.
        auto *form = qobject_cast<TImportForm *>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        // Queued on the form, it fires while the run processes events and samples whether the main
        // grid's updates are off.
        QTimer::singleShot(0, form, [&] { gridFrozen = !main->MainGrid->updatesEnabled(); });
        form->edFolder->setText(tmp.path());
        form->btnRun->click();
        // The run has finished by now, so close is not refused and the action returns.
        form->close();
    });
    main->actImport->trigger();
    EXPECT_TRUE(gridFrozen);
    EXPECT_TRUE(main->MainGrid->updatesEnabled());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 2);
    // The navigator ends on the unit of the last imported file, fond 6, unit 9.
    EXPECT_EQ(main->CurrentFond, QStringLiteral("6"));
    EXPECT_EQ(main->CurrentUnit, QStringLiteral("9"));
    EXPECT_EQ(Navigator::levelOf(main->tvNavTree->currentIndex()), 3);
}
