#include "ImportFixture.h"

#include "app/ImportCommands.h"
#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "intake/forms/ImportForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

class ImportForm : public ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        form = std::make_unique<TImportForm>(nullptr, db.get());
        form->chooseTopics = chooseTopicsWith(*topics);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override
    {
        form.reset();
        ImportFixture::TearDown();
    }
    QStringList log() const { return form->mLog->toPlainText().split(QLatin1Char('\n')); }
    // Good files named by the convention: fond 1, inventory 1, unit 1, sheets from..to.
    void goodFiles(int from, int to, const QString &subfolder = {})
    {
        for (int sheet = from; sheet <= to; ++sheet)
            imageFile(subfolder + QStringLiteral("Ф.1.Оп.1.Д.1.Л.%1.Лист %1.jpg").arg(sheet, 2, 10, QLatin1Char('0')), sheet);
    }
    void run(const QString &folderText)
    {
        form->edFolder->setText(folderText);
        form->btnRun->click();
    }

    std::unique_ptr<TImportForm> form;
};

} // namespace

TEST_F(ImportForm, StartsEmptyWithTheGivenTexts)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Импорт изображений из папки"));
    EXPECT_EQ(form->lblFolder->text(), QStringLiteral("Папка с изображениями"));
    EXPECT_EQ(form->chbRecursive->text(), QStringLiteral("Включая вложенные папки"));
    EXPECT_TRUE(form->chbRecursive->isChecked());
    EXPECT_EQ(form->lblTopics->text(), QStringLiteral("Задать всем импортируемым документам тематику"));
    EXPECT_TRUE(form->edTopics->isReadOnly());
    EXPECT_EQ(form->lblProgress->text(), QStringLiteral("Ход выполнения"));
    EXPECT_EQ(form->lblTimeLeft->text(), QStringLiteral("Осталось времени: "));
    EXPECT_FALSE(form->lblTimeLeft->isVisible());
    EXPECT_FALSE(form->lblTime->isVisible());
    EXPECT_TRUE(form->mLog->isReadOnly());
    EXPECT_EQ(form->btnRun->text(), QStringLiteral("Начать импорт"));
    EXPECT_TRUE(form->edFolder->text().isEmpty());
    EXPECT_TRUE(form->ImportTopics.isEmpty());

    // The ellipsis asks for a folder with the given title; the chosen one becomes the text.
    dialogs.answerFolder(tmp.path());
    form->btnFolder->click();
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls()[0].kind, QStringLiteral("folder"));
    EXPECT_EQ(dialogs.calls()[0].caption, QStringLiteral("Выберите папку, фотографии из которой желаете занести в базу данных"));
    EXPECT_EQ(form->edFolder->text(), tmp.path());
}

TEST_F(ImportForm, AFolderImportMakesOneDocumentPerImageWithTheTopicsAndLogsEveryFile)
{
    db->MyServer.execute(QStringLiteral("INSERT INTO topics (id, topic, parent_id) VALUES (1, 'Все', 0), (2, 'Парады', 1)"));
    // The topic chooser picks "Парады" and answers OK.
    QTimer::singleShot(0, topics.get(), [this] {
        QStandardItem *all = topics->topicsModel->item(0);
        topics->tvTopics->expand(all->index());
        topics->tvTopics->selectionModel()->setCurrentIndex(all->child(0)->index(), QItemSelectionModel::ClearAndSelect);
        topics->btnOk->click();
    });
    form->btnTopics->click();
    EXPECT_EQ(form->edTopics->text(), QStringLiteral("Парады; "));
    EXPECT_EQ(form->ImportTopics, QStringLiteral("2.;"));

    goodFiles(1, 6);
    const QString broken = plainFile(QStringLiteral("Ф.1.Оп.1.Д.1.Л.07.Испорчен.jpg"), "\xFF\xD8\xFF\xE0 broken");
    goodFiles(8, 10);
    const QString foreign = imageFile(QStringLiteral("Ф.1.Оп.1.Д.1.Л.11.Снеговик ☃.jpg"));
    goodFiles(12, 13);
    imageFile(QStringLiteral("вложенная/Ф.2.Оп.5.Д.7.Л.1.Мост.tif"));
    plainFile(QStringLiteral("описание.txt"));
    imageFile(QStringLiteral("обложка.png"));

    run(tmp.path() + QLatin1Char('/'));

    const QStringList lines = log();
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" Запуск"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Создание списка файлов"));
    EXPECT_EQ(lines[2], QStringLiteral("Всего файлов: 14"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Обработка файла ") + broken));
    EXPECT_TRUE(lines.contains(QStringLiteral("Обработка файла ") + tmp.path()
                               + QStringLiteral("/вложенная/Ф.2.Оп.5.Д.7.Л.1.Мост.tif")));
    // Each failure is told under its file, and the import went on.
    const qsizetype brokenAt = lines.indexOf(QStringLiteral("Обработка файла ") + broken);
    EXPECT_TRUE(lines.value(brokenAt + 1).startsWith(QStringLiteral("Ошибка: "))) << lines.value(brokenAt + 1).toStdString();
    const qsizetype foreignAt = lines.indexOf(QStringLiteral("Обработка файла ") + foreign);
    EXPECT_TRUE(lines.value(foreignAt + 1).contains(QStringLiteral("☃"))) << lines.value(foreignAt + 1).toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("Импорт завершен. Затрачено времени: ")));
    EXPECT_EQ(lines.last(), QStringLiteral("Внимание! Были обнаружены ошибки импорта: 2"));

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE topic_list = '2.;' AND file = 1")), 12);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE fnum = '2' AND onum = '5' AND dnum = '7' "
                                   "AND caption = 'Мост. '")),
              1);
    EXPECT_EQ(halfDocuments(), 0);
    EXPECT_EQ(db->myDocs.recordCount(), 12);
    // Finished: the inputs are back, the progress and time left put away; the estimate had begun.
    EXPECT_TRUE(form->btnRun->isEnabled());
    EXPECT_TRUE(form->edFolder->isEnabled());
    EXPECT_EQ(form->pbProgress->value(), 0);
    EXPECT_EQ(form->pbProgress->maximum(), 14);
    EXPECT_FALSE(form->lblTime->isVisible());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+:\\d+:\\d+$")).match(form->lblTime->text()).hasMatch())
        << form->lblTime->text().toStdString();

    // Without subfolders the nested file is not taken; the log starts afresh.
    form->chbRecursive->setChecked(false);
    run(tmp.path());
    EXPECT_EQ(log().value(2), QStringLiteral("Всего файлов: 13"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE fnum = '2'")), 1);
}

TEST_F(ImportForm, AFolderThatCannotBeUsedIsToldAndNothingStarts)
{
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
        dialogs.clear();
        run(c.folder);
        ASSERT_EQ(dialogs.messages().size(), 1) << c.folder.toStdString();
        EXPECT_EQ(dialogs.messages()[0].text, c.message);
        EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Внимание"));
        EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Information);
        EXPECT_EQ(form->mLog->toPlainText(), QString());
        EXPECT_TRUE(form->btnRun->isEnabled());
    }
}

TEST_F(ImportForm, CloseBoxAndEscStopAfterTheFileInHandAndKeepTheWindow)
{
    goodFiles(1, 5);
    for (const bool byEsc : {false, true}) {
        SCOPED_TRACE(byEsc ? "Esc" : "close box");
        db->MyServer.execute(QStringLiteral("DELETE FROM photos"));
        db->MyServer.execute(QStringLiteral("DELETE FROM documents"));
        bool checked = false;
        // Runs at the first moment the import lets the window take input.
        QTimer::singleShot(0, form.get(), [&] {
            checked = true;
            EXPECT_TRUE(form->isRunning());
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
    QTableWidget *t = form->tblPreview;
    ASSERT_TRUE(t->isVisible());
    ASSERT_EQ(t->rowCount(), 3);
    auto row = [t](int r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << t->item(r, c)->text();
        return cells;
    };
    EXPECT_EQ(row(0), QStringList({"под/ф.7.о.1.д.9.Вид. Москва.tif", "7", "1", "9", "1", "Вид. Москва. ", ""}));
    EXPECT_EQ(row(1).mid(0, 6), QStringList({"Ф.1.Д.1.Вид ☃.jpg", "", "", "", "", ""})); // refused
    EXPECT_TRUE(row(1)[6].contains(QStringLiteral("☃")));
    EXPECT_EQ(row(2), QStringList({"Ф.12.Оп.3.Д.45.Л.2.Парад на площади.jpg", "12", "3", "45", "2", "Парад на площади. ", ""}));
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
        QFile::remove(db->iniPath());
        main = testenv::shownMainWindow(*db);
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
    dialogs.answerFile(imageFile(QStringLiteral("Ф.Р-3.Оп.2.Д.17.Л.4.Демонстрация.jpg")));
    QString title;
    QTimer::singleShot(0, card.get(), [this, &title] {
        title = card->windowTitle();
        EXPECT_EQ(card->edFond->text(), QStringLiteral("Р-3"));
        card->btnOk->click();
    });
    main->actNewFile->trigger();
    EXPECT_EQ(title, QStringLiteral("Ф.Р-3. Оп.2. Д.17. Л.4 — Демонстрация. "));
    EXPECT_EQ(main->actNewFile->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(main->CurrentFond, QStringLiteral("Р-3"));
    EXPECT_EQ(main->CurrentUnit, QStringLiteral("17"));
    EXPECT_EQ(Navigator::levelOf(main->tvNavTree->currentIndex()), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);
}

TEST_F(ImportCommands, OpenFileWithABrokenImageShowsTheErrorAndNoCard)
{
    dialogs.answerFile(plainFile(QStringLiteral("Ф.1.Д.1.Л.1.jpg"), "\xFF\xD8\xFF\xE0 broken"));
    bool cardShown = false;
    QTimer::singleShot(0, card.get(), [this, &cardShown] {
        cardShown = card->isVisible();
        if (cardShown)
            card->btnCancel->click();
    });
    main->actNewFile->trigger();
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
        auto *form = qobject_cast<TImportForm *>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        QTimer::singleShot(0, form, [&] { gridFrozen = !main->MainGrid->updatesEnabled(); });
        form->edFolder->setText(tmp.path());
        form->btnRun->click();
        form->close();
    });
    main->actImport->trigger();
    EXPECT_TRUE(gridFrozen);
    EXPECT_TRUE(main->MainGrid->updatesEnabled());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 2);
    EXPECT_EQ(main->CurrentFond, QStringLiteral("6"));
    EXPECT_EQ(main->CurrentUnit, QStringLiteral("9"));
    EXPECT_EQ(Navigator::levelOf(main->tvNavTree->currentIndex()), 3);
}
