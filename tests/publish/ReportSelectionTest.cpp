/*
 * Checks that the selection window's commands (print, document list, list with images, and the
 * exhibition wizard) publish exactly the documents in its selection. ScriptedDialogs answers the
 * printer, save and message dialogs, and LaunchRecorder records what would be opened. The wizard
 * runs modally, so it is driven from a zero-delay timer. An empty selection must stop every
 * command at one message before any other dialog.
 */
#include "ReportFixture.h"

#include "publish/forms/GalleryForm.h"
#include "publish/forms/SelectionForm.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace publishtest;

// The selection window's publishing commands reach the reports with its list and title.
class SelectionPublishing : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // The form is built over the data module only after the base SetUp has created it.
        form = std::make_unique<TSelectionForm>(db.get());
    }
    void TearDown() override
    {
        // The form is released before the base TearDown releases the data module.
        form.reset();
        ReportFixture::TearDown();
    }
    std::unique_ptr<TSelectionForm> form;
    LaunchRecorder launched;
};

TEST_F(SelectionPublishing, PrintListsAndExhibition)
{
    const qint64 a = addDocument(QStringLiteral("Набережная"));
    addImage(a, jpegOf(80, 60));
    const qint64 b = addDocument(QStringLiteral("Собор"));
    addDocument(QStringLiteral("Не в подборке"));
    // The selection holds two ids as comma-separated text; the third document is left out to show
    // it is not printed.
    form->AddToSelection(QStringLiteral("%1, %2").arg(a).arg(b));

    // Print: the printer dialog, then the rendered list.
    const QString pdf = outPath(QStringLiteral("print.pdf"));
    // The printer is pointed at a PDF file so that its text can be read back with pdftotext.
    dialogs.preparePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    dialogs.answerPrinter(true);
    form->actPrint->trigger();
    // Needs pdftotext on the path; "-" sends the text to standard output, with a wait of at most
    // 30 seconds.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Набережная")) && printed.contains(QStringLiteral("Собор")))
        << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("Не в подборке")));

    // The list with images: thumbnails beside it, the status panel, the list opened.
    dialogs.answerFile(outPath(QStringLiteral("подборка")));
    form->actDocwImg->trigger();
    // Only document a has an image, so only its thumbnail, named after its id, is written beside
    // the list.
    EXPECT_TRUE(QFileInfo::exists(outPath(QString::number(a) + QStringLiteral(".jpg"))));
    EXPECT_EQ(form->panelText(1), QStringLiteral("Выгрузка изображений завершена!"));
    // The answered name has no extension; the opened file is the one with ".html" added.
    EXPECT_EQ(launched.urls, QList<QUrl>{QUrl::fromLocalFile(outPath(QStringLiteral("подборка.html")))});

    // "На сайт": the wizard, the exhibition of the selection, its first page.
    launched.urls.clear();
    // trigger blocks while the modal wizard runs, so the timer fires inside the wizard's event
    // loop. Three presses of Next must take it through to creation for the checks below to hold.
    QTimer::singleShot(0, [&] {
        auto *wizard = qobject_cast<TGalleryForm *>(QApplication::activeModalWidget());
        // Inside the lambda a fatal assertion returns only from the lambda, not from the test.
        ASSERT_NE(wizard, nullptr);
        wizard->edFolder->setText(outPath(QStringLiteral("сайт")));
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(wizard->btnNext, Qt::LeftButton);
    });
    form->actGallery->trigger();
    // The closing message names the folder and the document left out; its default opens the page.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(outPath(QStringLiteral("сайт"))));
    // Document b has no image, so it is left out of the exhibition and named in the closing
    // message.
    EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("«Собор»"))) << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(launched.urls, QList<QUrl>{QUrl::fromLocalFile(outPath(QStringLiteral("сайт/index.html")))});
    const QString index = readText(outPath(QStringLiteral("сайт/index.html")));
    EXPECT_TRUE(index.contains(QStringLiteral("Набережная")));
    EXPECT_FALSE(index.contains(QStringLiteral("Собор"))) << "a document without an image gets no cell";
}

TEST_F(SelectionPublishing, AnEmptySelectionIsToldBeforeAnyDialog)
{
    // Dialogs are cleared before each action, so each one must show exactly one dialog, the
    // empty-selection message.
    for (QAction *action : {form->actPrint, form->actDocs, form->actDocwImg, form->actGallery}) {
        dialogs.clear();
        action->trigger();
        ASSERT_EQ(dialogs.calls().size(), 1) << action->objectName().toStdString();
        EXPECT_EQ(dialogs.calls()[0].text, QStringLiteral("В подборке нет документов."));
    }
    EXPECT_TRUE(launched.urls.isEmpty());
}
