/*
 * Drives the document card through its widgets and checks the rows, dataset states and messages
 * that result. The fixture adds documents and photos, opens the datasets and shows the card. Its
 * dialogs object scripts the answers to input, message, file and printer boxes and records every
 * message, so a test can check both what was asked and what was said. myDocs holds the documents,
 * myPhotos the pictures and myHistory the publications. count() runs a query and reads its first
 * integer, which the tests use for row counts and single values alike.
 */
#include "CardFixture.h"
#include "PdfReader.h"

#include "ui/NumberEdit.h"
#include "ui/Shared.h"
#include "card/forms/PageControl.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QUrl>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QToolButton>

using store::DatasetState;

using UnitFrm = CardFixture;

TEST_F(UnitFrm, ShelfMarkTakesItsNormalFormOnLeavingTheEdit)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    ASSERT_NO_FATAL_FAILURE(showActiveCard());

    // The edit gets focus first, so moving the focus away below counts as leaving it.
    card->edFond->setFocus();
    card->edFond->clear();
    typeText(card->edFond, QStringLiteral("р 12 а"));
    card->edOpis->setFocus();
    // In the fond, spaces go and letters turn upper case: «р 12 а» becomes «Р12А».
    EXPECT_EQ(card->edFond->text(), QStringLiteral("Р12А"));

    card->edOpis->clear();
    typeText(card->edOpis, QStringLiteral("1 Л"));
    card->edUnit->setFocus();
    // The opis and unit also lose their spaces, but their letters go to lower case: «1 Л» becomes
    // «1л».
    EXPECT_EQ(card->edOpis->text(), QStringLiteral("1л"));

    card->edUnit->clear();
    typeText(card->edUnit, QStringLiteral("45 А"));
    card->edTitle->setFocus();
    EXPECT_EQ(card->edUnit->text(), QStringLiteral("45а"));

    // The row holds what the edits show, and OK stores it.
    card->btnOk->click();
    EXPECT_EQ(card->result(), QDialog::Accepted);
    store::Result r = db->MyServer.query(QStringLiteral("SELECT fnum, onum, dnum FROM documents"));
    ASSERT_TRUE(r.next());
    // The stored row holds the normal forms, not the typed text.
    EXPECT_EQ(r.text(0), QStringLiteral("Р12А"));
    EXPECT_EQ(r.text(1), QStringLiteral("1л"));
    EXPECT_EQ(r.text(2), QStringLiteral("45а"));
    // No message means OK passed every field check.
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(UnitFrm, DateModeButtonsShowTheirEditsAndKeepTheValues)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"),
                QStringLiteral("date_func = '=', day = 9, month = 5, year = 1945, custom_date = '09.05.1945'"));
    openDocs();
    ASSERT_NO_FATAL_FAILURE(showActiveCard());
    // Date function '=' selects the exact mode, with day, month and year edits.
    EXPECT_TRUE(card->rbExact->isChecked());
    EXPECT_TRUE(card->edDay->isVisible());
    EXPECT_FALSE(card->edCustomDate->isVisible());
    EXPECT_EQ(card->edYear->text(), QStringLiteral("1945"));
    // The year edit accepts no year after the current one.
    EXPECT_EQ(card->edYear->maximum(), QDate::currentDate().year());

    // The inexact mode moves focus to the free-text date and edits the row, setting date_func to
    // '!'.
    card->rbInExact->click();
    EXPECT_TRUE(card->edCustomDate->isVisible());
    EXPECT_FALSE(card->edDay->isVisible());
    EXPECT_FALSE(card->lblYear->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), card->edCustomDate);
    EXPECT_EQ(db->myDocs.state(), DatasetState::Edit);
    EXPECT_EQ(db->myDocs.value("date_func").toString(), QStringLiteral("!"));

    card->rbUnknown->click();
    for (QWidget *w : std::initializer_list<QWidget *>{card->edDay, card->edMonth, card->edYear, card->edCustomDate,
                                                       card->lblDay, card->lblMonth, card->lblYear})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(db->myDocs.value("date_func").toString(), QStringLiteral("N"));
    // The unknown mode ('N') hides the edits but keeps the day and year in the row.
    EXPECT_EQ(db->myDocs.value("day").toInt(), 9);
    EXPECT_EQ(db->myDocs.value("year").toInt(), 1945);

    // An emptied number box means an absent value.
    card->rbExact->click();
    card->edDay->setFocus();
    card->edDay->selectAll();
    QTest::keyClick(card->edDay, Qt::Key_Backspace);
    // The emptied day box writes null to the row, not zero.
    EXPECT_TRUE(db->myDocs.value("day").isNull());
    // A month past 12 cannot be typed: of "13" only the "1" stays, and that is what is stored.
    card->edMonth->setFocus();
    card->edMonth->selectAll();
    typeText(card->edMonth, QStringLiteral("13"));
    EXPECT_EQ(card->edMonth->text(), QStringLiteral("1"));
    EXPECT_EQ(db->myDocs.value("month").toInt(), 1);
    card->btnOk->click();
    // count() reads the stored month here, so 1 shows the value reached the table.
    EXPECT_EQ(count(QStringLiteral("SELECT month FROM documents")), 1);
}

TEST_F(UnitFrm, NewDocumentCannotLeaveTheFirstPageWithoutRequiredFields)
{
    addDocument(QStringLiteral("Р-1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"));
    openDocs();
    showCard();
    // The button inserts a new row in the checked copy mode.
    card->btnSameUnit->click(); // "не копировать" is checked at start
    ASSERT_EQ(db->myDocs.state(), DatasetState::Insert);
    typeText(card->edFond, QStringLiteral("Р-1"));
    typeText(card->edOpis, QStringLiteral("2"));

    // With the title and unit empty, the page change is refused and the card stays on page 0.
    EXPECT_FALSE(card->PageControl1->requestPage(1));
    EXPECT_EQ(card->PageControl1->currentIndex(), 0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    // The message names every missing field in one sentence.
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Пожалуйста заполните следующие поля: Заголовок фотодокумента, Ед. хр."));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Не заполнены обязательные поля"));
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Warning);
    // The refused change leaves the new row unposted.
    EXPECT_EQ(db->myDocs.state(), DatasetState::Insert);

    // A click on the tab is refused the same way, before the page changes.
    QTabBar *bar = card->PageControl1->tabBar();
    // A click on tab 2 goes through the same check and adds a second message.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(card->PageControl1->currentIndex(), 0);
    EXPECT_EQ(dialogs.messages().size(), 2);

    typeText(card->edUnit, QStringLiteral("3"));
    typeText(card->edTitle, QStringLiteral("Демонстрация"));
    // With all fields filled, the change posts the row: browse state, an id from the table, and
    // two documents.
    EXPECT_TRUE(card->PageControl1->requestPage(1));
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
    EXPECT_FALSE(db->myDocs.value("id").isNull());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 2);
}

TEST_F(UnitFrm, NewRecordCopiesAsTheMenuSays)
{
    struct Case
    {
        const char *item;
        QString fnum;
        QVariant list;
        QString caption;
        QString author;
    };
    // Each case gives the menu item and the expected fond (with opis 2 when the fond is set),
    // sheet number, caption and author; the source row's sheet is 4, so the copying modes propose
    // 5.
    const Case cases[] = {
        {"pmiCopyBase", QStringLiteral("Р-1"), 5, QString(), QString()},
        {"pmiCopyAll", QStringLiteral("Р-1"), 5, QStringLiteral("Парад"), QStringLiteral("Иванов")},
        {"pmiBlank", QString(), QVariant(), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        // The dataset is closed before the table is emptied and reopened by openDocs, so each case
        // starts from one fresh row.
        db->myDocs.close();
        db->MyServer.execute(QStringLiteral("DELETE FROM documents"));
        addDocument(QStringLiteral("Р-1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"),
                    QStringLiteral("author = 'Иванов', date_func = '!', custom_date = 'весна 1945'"));
        openDocs();
        showCard();
        card->findChild<QAction *>(QLatin1String(c.item))->trigger();
        // Triggering an item also checks it, so the mode is remembered.
        EXPECT_TRUE(card->findChild<QAction *>(QLatin1String(c.item))->isChecked());
        EXPECT_EQ(db->myDocs.state(), DatasetState::Insert);
        // An inserted row is titled «Новый документ» instead of its shelf mark.
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Новый документ"));
        EXPECT_EQ(card->edFond->text(), c.fnum);
        EXPECT_EQ(card->edOpis->text(), c.fnum.isEmpty() ? QString() : QStringLiteral("2"));
        EXPECT_EQ(card->edLists->value(), c.list.isNull() ? std::nullopt : std::optional<int>(c.list.toInt()));
        EXPECT_EQ(card->edTitle->toPlainText(), c.caption);
        EXPECT_EQ(card->edAuthor->text(), c.author);
        EXPECT_EQ(card->PageControl1->currentIndex(), 0);
        if (QLatin1String(c.item) == QLatin1String("pmiCopyBase")) {
            // The base copy leaves the date mode unknown.
            EXPECT_TRUE(card->rbUnknown->isChecked());
        }
        if (QLatin1String(c.item) == QLatin1String("pmiCopyAll")) {
            // Copying everything carries over the source row's inexact date mode.
            EXPECT_TRUE(card->rbInExact->isChecked());
        }
        card->btnCancel->click();
    }
    // The button repeats the last chosen mode.
    EXPECT_TRUE(card->pmiBlank->isChecked());
}

TEST_F(UnitFrm, CancelAfterNewRecordDiscardsTheNewRowOnly)
{
    addDocument(QStringLiteral("Р-1"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"));
    openDocs();
    showCard();
    card->edTitle->setPlainText(QStringLiteral("Парад Победы"));
    card->pmiCopyBase->trigger(); // saves the edited row first
    ASSERT_EQ(db->myDocs.state(), DatasetState::Insert);
    // Only the new row holds this draft caption.
    typeText(card->edTitle, QStringLiteral("Черновик"));
    card->btnCancel->click();
    EXPECT_EQ(card->result(), QDialog::Rejected);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
    // Cancel drops the inserted row, so only the original remains, with the caption given before
    // the copy.
    EXPECT_EQ(db->myDocs.recordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
    store::Result r = db->MyServer.query(QStringLiteral("SELECT caption FROM documents"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("Парад Победы"));
}

TEST_F(UnitFrm, CloseBoxDiscardsPendingChangesLikeCancel)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showCard();
    typeText(card->edNotes, QStringLiteral("черновик"));
    ASSERT_EQ(db->myDocs.state(), DatasetState::Edit);
    card->close();
    EXPECT_EQ(card->result(), QDialog::Rejected);
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
    // The typed notes were never stored, so the field is still null, and the photo dataset is
    // closed with the card.
    EXPECT_TRUE(db->myDocs.value("notes").isNull());
    EXPECT_FALSE(db->myPhotos.isOpen());
}

TEST_F(UnitFrm, PreviousOnTheFirstRowStaysButRefreshes)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Первый"),
                QStringLiteral("date_func = '='"));
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 2, QStringLiteral("Второй"));
    openDocs();
    showCard();
    card->rbInExact->click(); // shown mode and row differ now...
    db->myDocs.cancel();      // ...until the row is refreshed
    // On the first row the button moves nothing but reloads the row into the edits, so the mode
    // shown returns to exact.
    card->btnPrev->click();
    EXPECT_EQ(db->myDocs.recNo(), 0);
    EXPECT_TRUE(card->rbExact->isChecked());
    // The title joins the shelf mark and sheet number with the caption.
    EXPECT_EQ(card->windowTitle(), QStringLiteral("Ф.1. Оп.1. Д.1. Л.1 — Первый"));

    card->btnNext->click();
    EXPECT_EQ(db->myDocs.recNo(), 1);
    // The second row has no date function, which shows as the unknown mode.
    EXPECT_TRUE(card->rbUnknown->isChecked());
    EXPECT_EQ(card->edTitle->toPlainText(), QStringLiteral("Второй"));
    card->btnNext->click(); // the last row: nothing moves
    EXPECT_EQ(db->myDocs.recNo(), 1);

    // A pending edit is saved by the move, without the required-field check.
    card->edTitle->clear();
    card->btnPrev->click();
    EXPECT_TRUE(dialogs.messages().isEmpty());
    // The caption is stored empty, because moving between rows skips the check that OK runs.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption = ''")), 1);
}

TEST_F(UnitFrm, OkChecksFieldsOneAtATime)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showCard();
    card->btnOk->click(); // only viewed: closes without a word
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.messages().isEmpty());

    showCard();
    // Typing and then clearing edits the row, which leaves both the opis and the unit empty.
    typeText(card->edOpis, QStringLiteral("x"));
    card->edOpis->clear();
    QTest::keyClick(card->edOpis, Qt::Key_Backspace);
    card->edUnit->clear();
    typeText(card->edUnit, QStringLiteral("x"));
    QTest::keyClick(card->edUnit, Qt::Key_Backspace);
    card->btnOk->click();
    EXPECT_TRUE(card->isVisible());
    ASSERT_EQ(dialogs.messages().size(), 1);
    // Only the first empty field, the opis, is reported, though the unit is empty too.
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Поле «Опись» не может быть пустым"));
    // These single-field messages carry the application's title as their caption.
    EXPECT_EQ(dialogs.messages()[0].caption, ui::applicationTitle());
    // The card stays open, with the row still in edit.
    EXPECT_EQ(db->myDocs.state(), DatasetState::Edit);
    card->btnCancel->click();
}

TEST_F(UnitFrm, DeletingTheImageClearsThePictureAndDisablesItsButtons)
{
    const int id = addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    addImage(id, pngBytes(300, 200), pngBytes(60, 40));
    openDocs();
    showCard();
    // The delete button is enabled only on the picture page.
    EXPECT_FALSE(card->btnDel->isEnabled());
    ASSERT_TRUE(card->PageControl1->requestPage(2));
    EXPECT_TRUE(card->btnDel->isEnabled());
    EXPECT_TRUE(card->imgPhoto->isVisible());
    // The card shows the 60 x 40 thumbnail, not the 300 x 200 image.
    EXPECT_EQ(card->imgPhoto->pixmap().size(), QSize(60, 40));

    dialogs.answerButton(QMessageBox::No);
    card->btnDel->click();
    // With No, the photo row stays.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);

    dialogs.answerButton(QMessageBox::Yes);
    card->btnDel->click();
    const auto asked = dialogs.messages().last();
    EXPECT_EQ(asked.text, QStringLiteral("Удалить фотографию?"));
    EXPECT_EQ(asked.caption, QStringLiteral("Подтверждение удаления"));
    EXPECT_EQ(asked.icon, Dialogs::Icon::Warning);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 0);
    // With the photo gone, the placeholder label shows instead of the picture.
    EXPECT_TRUE(card->lblNoPhoto->isVisible());
    EXPECT_FALSE(card->imgPhoto->isVisible());
    for (QToolButton *b : {card->btnCopy, card->btnSave, card->btnPrint, card->btnDel})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Only loading a picture stays possible.
    EXPECT_TRUE(card->btnOpenPic->isEnabled());
}

TEST_F(UnitFrm, CancelledPrinterDialogReadsNoImage)
{
    const int id = addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    addImage(id, pngBytes(300, 200), pngBytes(60, 40));
    openDocs();
    showCard();
    ASSERT_TRUE(card->PageControl1->requestPage(2));
    // false answers as a cancelled printer dialog.
    dialogs.answerPrinter(false);
    card->btnPrint->click();
    // The photo dataset was never opened, so the full image was not read.
    EXPECT_FALSE(db->myPhotos.isOpen());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(UnitFrm, PrintButtonPrintsTheStoredImageUnderTheDocumentsTitle)
{
    const int id = addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    addImage(id, pngBytes(300, 200), pngBytes(60, 40));
    openDocs();
    showCard();
    ASSERT_TRUE(card->PageControl1->requestPage(2));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
    // The hook points the printer at a PDF file before printing, so the output can be read back.
    dialogs.preparePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    dialogs.answerPrinter(true);
    card->btnPrint->click();
    EXPECT_TRUE(dialogs.messages().isEmpty());
    // The job carries the document's title, and the 300 x 200 image fills the printable width,
    // centred on one page.
    const QMap<QString, QString> info = pdf::info(pdf);
    // The PDF's title is the document's caption, and one page was printed.
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Парад"));
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("1"));
    const pdf::Page shot = pdf::render(pdf);
    ASSERT_FALSE(shot.ink.isEmpty());
    // The inked box is centred on the page within 2 pixels, is wider than 80% of the page, and is
    // 1.5 times as wide as tall, as 300 / 200 gives.
    EXPECT_NEAR(shot.ink.center().x(), shot.image.width() / 2, 2);
    EXPECT_NEAR(shot.ink.center().y(), shot.image.height() / 2, 2);
    EXPECT_GT(shot.ink.width(), shot.image.width() * 8 / 10);
    EXPECT_NEAR(double(shot.ink.width()) / shot.ink.height(), 1.5, 0.05);

    // A printer that cannot print is reported, not passed over in silence.
    dialogs.preparePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A file in a missing folder cannot be written, so the print fails.
        printer.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/card.pdf")));
    };
    dialogs.answerPrinter(true);
    card->btnPrint->click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    // The failure appears as one message.
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Не удалось напечатать изображение."));
}

TEST_F(UnitFrm, ViewOnlyCardOnlyShowsAndCloses)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    // The datasets are set read-only before the card is shown, alongside the card's own view-only
    // flag.
    db->myDocs.setReadOnly(true);
    db->myPhotos.setReadOnly(true);
    db->myHistory.setReadOnly(true);
    card->setViewOnly(true);
    showCard();
    EXPECT_FALSE(card->btnOk->isVisible());
    EXPECT_FALSE(card->btnSameUnit->isVisible());
    EXPECT_FALSE(card->btnTopics->isVisible());
    EXPECT_EQ(card->btnCancel->text(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(card->edFond->isReadOnly());
    // In view-only mode the picture page is refused, while the publications page opens and opens
    // its dataset.
    EXPECT_FALSE(card->PageControl1->requestPage(2));
    EXPECT_TRUE(card->PageControl1->requestPage(3));
    EXPECT_TRUE(db->myHistory.isOpen());

    // The date buttons still switch the edits; the dataset refuses the change.
    card->PageControl1->requestPage(0);
    card->rbExact->click();
    EXPECT_TRUE(card->edDay->isVisible());
    ASSERT_EQ(dialogs.messages().size(), 1);
    // The message is the dataset's own refusal text.
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Cannot modify a read-only dataset"));

    card->btnCancel->click();
    EXPECT_FALSE(card->isVisible());
    // Closing the card closes the publications dataset too.
    EXPECT_FALSE(db->myHistory.isOpen());
}

TEST_F(UnitFrm, PublicationsFollowTheDocument)
{
    const int first = addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Первый"));
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 2, QStringLiteral("Второй"));
    openDocs();
    ASSERT_NO_FATAL_FAILURE(showActiveCard());
    // Publications are read only when page 3 is requested.
    EXPECT_FALSE(db->myHistory.isOpen());
    ASSERT_TRUE(card->PageControl1->requestPage(3));
    ASSERT_TRUE(db->myHistory.isOpen());

    card->btnNewPub->click();
    EXPECT_EQ(db->myHistory.state(), DatasetState::Insert);
    // The new row opens an editor in the grid that has the keyboard focus.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    typeText(editor, QStringLiteral("12.04.1961"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view commits a closed editor's text from its queue
    EXPECT_EQ(db->myHistory.state(), DatasetState::Insert); // still in the grid: not saved yet
    QAbstractItemModel *model = card->grHistory->model();
    // The place column is set through the model, without an editor.
    model->setData(model->index(0, 1), QStringLiteral("«Правда»"));
    card->edBuilding->setFocus(); // leaving the grid saves the row
    EXPECT_EQ(db->myHistory.state(), DatasetState::Browse);
    store::Result r = db->MyServer.query(QStringLiteral("SELECT doc_id, p_date, publication FROM publications"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0).toInt(), first);
    // The date typed as «12.04.1961» is stored in ISO form.
    EXPECT_EQ(r.text(1), QStringLiteral("1961-04-12"));
    EXPECT_EQ(r.text(2), QStringLiteral("«Правда»"));

    card->btnNext->click();
    // The publications follow the current document, and the second document has none.
    EXPECT_EQ(db->myHistory.recordCount(), 0);
    EXPECT_EQ(card->grHistory->model()->rowCount(), 0);
    card->btnPrev->click();
    EXPECT_EQ(card->grHistory->model()->rowCount(), 1);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Где опубликовано"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Примечание"));
    // The date column is kept between 85 and 90 pixels wide.
    EXPECT_GE(card->grHistory->columnWidth(0), 85);
    EXPECT_LE(card->grHistory->columnWidth(0), 90);
    EXPECT_GE(card->grHistory->columnWidth(1), 120);

    card->btnDelPub->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM publications")), 0);
    card->btnDelPub->click(); // nothing to delete: the dataset's own refusal
    EXPECT_EQ(dialogs.messages().size(), 1);

    ASSERT_TRUE(card->PageControl1->requestPage(0));
    // Leaving page 3 closes the publications again.
    EXPECT_FALSE(db->myHistory.isOpen());
}

TEST_F(UnitFrm, TopicsButtonStoresTheChoice)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"),
                QStringLiteral("topic_list = '2.;'"));
    db->MyServer.execute(QStringLiteral("INSERT INTO topics (id, topic, parent_id) VALUES (1, 'Все', 0), (2, 'Архитектура', 1)"));
    openDocs();
    showCard();
    // The names edit shows the name for each stored code, each followed by «; ».
    EXPECT_EQ(card->edTopics->text(), QStringLiteral("Архитектура; "));

    // Cancel changes nothing; OK after the user unselected everything clears the topics.
    QTimer::singleShot(0, topics.get(), [this] { topics->btnCancel->click(); });
    // The callback queued above with the chooser as context runs inside the modal loop that this
    // click starts.
    card->btnTopics->click();
    // Cancel leaves the row unedited.
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
    QTimer::singleShot(0, topics.get(), [this] {
        topics->tvTopics->clearSelection();
        topics->btnOk->click();
    });
    card->btnTopics->click();
    EXPECT_EQ(db->myDocs.state(), DatasetState::Edit);
    // OK with nothing selected edits the row and stores an empty list.
    EXPECT_EQ(db->myDocs.value("topic_list").toString(), QString());
    EXPECT_EQ(card->edTopics->text(), QString());
}

namespace {

// Records the folders the card asks the desktop to open.
class UrlRecorder final : public QObject
{
    Q_OBJECT
public:
    // The URLs received, in call order.
    QList<QUrl> urls;
public slots:
    // This is the slot named in setUrlHandler; QDesktopServices calls it instead of opening the
    // URL.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

TEST_F(UnitFrm, ImageFromFileShowsItsThumbnailAndSavesUnderTheShelfMark)
{
    addDocument(QStringLiteral("Р-12"), QStringLiteral("3"), QStringLiteral("45а"), 2, QStringLiteral("Парад"));
    openDocs();
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("photo.png"));
    // A 400 x 300 PNG on disk serves as the source picture.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(source));

    showCard();
    ASSERT_TRUE(card->PageControl1->requestPage(2));
    EXPECT_TRUE(card->lblNoPhoto->isVisible());
    dialogs.answerFile(QString()); // a cancelled dialog changes nothing
    card->btnOpenPic->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 0);
    // The chosen file becomes the document's photo, and the picture buttons turn on.
    dialogs.answerFile(source);
    card->btnOpenPic->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);
    EXPECT_TRUE(card->imgPhoto->isVisible());
    EXPECT_FALSE(card->imgPhoto->pixmap().isNull());
    for (QToolButton *b : {card->btnCopy, card->btnSave, card->btnPrint, card->btnDel})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();

    UrlRecorder recorder;
    // Routes file URLs to the recorder so the test sees which folder the card asks to open.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    // The selected filter gives the saved file its extension: «copy» becomes «copy.png».
    dialogs.nextSelectedFilter = QStringLiteral("PNG (*.png)");
    dialogs.answerFile(dir.filePath(QStringLiteral("copy")));
    card->btnSave->click();
    // The handler is removed before the recorder goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The suggested file name is built from the shelf mark: fond Р-12, opis 3, unit 45а, sheet 2.
    EXPECT_EQ(dialogs.calls().last().preset, QStringLiteral("Ф.Р-12.Оп.3.Д.45а.Л.2"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("copy.png"))));
    ASSERT_EQ(recorder.urls.size(), 1);
    // After saving, the card asks to open the folder that holds the copy.
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(dir.path()));
}

TEST_F(UnitFrm, PublicationNeedsASavedDocument)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showCard();
    // The button starts an unsaved new document row.
    card->btnSameUnit->click();
    // The publications dataset is opened directly, so the button is reached without page 3.
    db->myHistory.open();
    card->btnNewPub->click();
    // No row is inserted for an unsaved document.
    EXPECT_EQ(db->myHistory.state(), DatasetState::Browse);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Документ ещё не сохранён: публикацию можно добавить после его сохранения."));
    card->btnCancel->click();
}


TEST_F(UnitFrm, ImpossibleDateKeepsTheCardOpenWithTheRowAsTyped)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showCard();
    // The exact mode is chosen so the day, month and year edits are shown and used.
    card->rbExact->click();
    typeText(card->edDay, QStringLiteral("31"));
    typeText(card->edMonth, QStringLiteral("2"));
    typeText(card->edYear, QStringLiteral("1945"));
    card->btnOk->click();
    EXPECT_TRUE(card->isVisible());
    ASSERT_EQ(dialogs.messages().size(), 1);
    // 31 February 1945 cannot be a date, so OK shows the date-encoding error and keeps the card
    // open.
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Invalid argument to date encode"));
    EXPECT_EQ(db->myDocs.state(), DatasetState::Edit);
    // The row keeps the impossible day as typed.
    EXPECT_EQ(db->myDocs.value("day").toInt(), 31);

    card->edDay->clear();
    typeText(card->edDay, QStringLiteral("9"));
    card->edMonth->clear();
    typeText(card->edMonth, QStringLiteral("5"));
    card->btnOk->click();
    EXPECT_FALSE(card->isVisible());
    store::Result r = db->MyServer.query(QStringLiteral("SELECT custom_date, date FROM documents"));
    ASSERT_TRUE(r.next());
    // A valid date is stored twice: as the display text «09.05.1945» and as the ISO date.
    EXPECT_EQ(r.text(0), QStringLiteral("09.05.1945"));
    EXPECT_EQ(r.text(1), QStringLiteral("1945-05-09"));
}

#include "UnitFrmTest.moc"

TEST_F(UnitFrm, PublicationThatCannotBeSavedHoldsTheCardOnItsDocument)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Первый"));
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 2, QStringLiteral("Второй"));
    openDocs();
    showCard();
    ASSERT_TRUE(card->PageControl1->requestPage(3));
    card->btnNewPub->click();
    const QString tooLong(300, QLatin1Char('x')); // wider than the column
    db->myHistory.setValue(QStringLiteral("publication"), tooLong);

    // Each way of leaving the document must first save the publication row.
    const struct { const char *name; QAbstractButton *button; } moves[] = {
        {"next", card->btnNext}, {"previous", card->btnPrev}, {"OK", card->btnOk}};
    for (const auto &move : moves) {
        // Messages are cleared before each move, so each move is checked for exactly one.
        dialogs.clear();
        move.button->click();
        ASSERT_EQ(dialogs.messages().size(), 1) << move.name;
        EXPECT_EQ(dialogs.messages()[0].text,
                  QStringLiteral("Текст длиннее, чем вмещает поле базы данных, и не сохранён. Сократите его."));
        // The card stays open on the first document, on page tshMore, and the refused text stays
        // in the unsaved row.
        EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), QStringLiteral("Первый")) << move.name;
        EXPECT_EQ(card->edTitle->toPlainText(), QStringLiteral("Первый")) << move.name;
        EXPECT_TRUE(card->isVisible()) << move.name;
        EXPECT_EQ(card->PageControl1->currentWidget(), card->tshMore) << move.name;
        EXPECT_EQ(db->myHistory.state(), DatasetState::Insert) << move.name;
        EXPECT_EQ(db->myHistory.value(QStringLiteral("publication")).toString(), tooLong) << move.name;
    }
    // Mended, the row is saved and the card moves on.
    db->myHistory.setValue(QStringLiteral("publication"), QStringLiteral("«Огонёк»"));
    // With a text that fits, the row posts and the card moves to the second document.
    card->btnNext->click();
    EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), QStringLiteral("Второй"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM publications")), 1);
}

TEST_F(UnitFrm, ClosingWhileInAShelfMarkEditChangesNothing)
{
    addDocument(QStringLiteral("р 1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    ASSERT_NO_FATAL_FAILURE(showActiveCard());
    card->edFond->setFocus();
    // Escape closes the card while the fond edit has focus.
    QTest::keyClick(card.get(), Qt::Key_Escape);
    // Lets the events queued by the close run before the row is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
    // The stored fond stays «р 1»: no normal form is written and no edit is left pending.
    EXPECT_EQ(db->myDocs.value(QStringLiteral("fnum")).toString(), QStringLiteral("р 1"));
}

TEST_F(UnitFrm, TabClickOnANewDocumentSavesTheShelfMarkInItsNormalForm)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    db->NewDocument(true, false);
    ASSERT_NO_FATAL_FAILURE(showActiveCard());
    card->edTitle->setPlainText(QStringLiteral("Новый"));
    card->edFond->setFocus();
    card->edFond->clear();
    typeText(card->edFond, QStringLiteral("р 2"));
    ASSERT_TRUE(card->PageControl1->requestPage(1)); // the tab takes no focus
    // The row is posted with the fond typed as «р 2» in its normal form «Р2», and its fond_id
    // reads 2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE fnum = 'Р2' AND fond_id = 2")), 1);
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
}
