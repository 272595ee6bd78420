/*
 * Tests for TGalleryForm, the three-page exhibition wizard, and for RunExhibitionWizard, which
 * shows the wizard modally, generates the site under a progress window and then offers to open the
 * first page. Modal runs are driven by whenWizardShows: it queues the steps on the event loop so
 * they run once the modal dialog is up, then clicks through the pages. ScriptedDialogs queues
 * answers to folder and message dialogs, LaunchRecorder collects the URLs that would go to the
 * browser, and ProgressWatch watches the wait window. Expected texts come in the order those
 * answers are consumed.
 */
#include "ProgressWatch.h"
#include "ReportFixture.h"

#include "publish/forms/GalleryForm.h"
#include "store/Error.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace publishtest;

namespace {

void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

// Runs `steps` on the wizard once it is shown modally.
void whenWizardShows(std::function<void(TGalleryForm &)> steps)
{
    // A zero-delay timer fires only once control reaches the event loop, which the modal call
    // enters. The steps therefore run against the already-shown wizard, while the call under test
    // is still blocked.
    QTimer::singleShot(0, [steps = std::move(steps)] {
        // The wizard has to be the active modal widget; when it is not, the failure is recorded
        // and nothing else runs.
        auto *wizard = qobject_cast<TGalleryForm *>(QApplication::activeModalWidget());
        if (!wizard) {
            ADD_FAILURE() << "the wizard is not shown";
            return;
        }
        steps(*wizard);
    });
}

} // namespace

// The wizard is shown without exec so that its pages can be inspected directly.
TEST(ExhibitionWizard, PagesButtonsAndDefaults)
{
    TGalleryForm wizard;
    wizard.BaseFolder = QStringLiteral("/home/archive/Документы");
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Подготовка выставки"));
    // 452×314 at the least, grown where the window's font needs more; the same on every page.
    const QSize size = wizard.size();
    EXPECT_GE(size.width(), 452);
    EXPECT_GE(size.height(), 314);
    EXPECT_EQ(wizard.edTitle->text(), QStringLiteral("Новая выставка"));
    EXPECT_EQ(wizard.edFolder->text(), QStringLiteral("/home/archive/Документы/Новая выставка"));

    // The first page disables Back, and only the last page turns Next into "Создать". The '&'
    // removed from the text is the keyboard-mnemonic marker.
    const struct
    {
        int page;
        QWidget *visible;
        bool prevEnabled;
        const char *nextText;
    } pages[] = {{0, wizard.Panel1, false, "Далее >"}, {1, wizard.Panel2, true, "Далее >"}, {2, wizard.Panel3, true, "Создать"}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        EXPECT_EQ(wizard.PageIndex, p.page);
        for (QWidget *panel : {wizard.Panel1, wizard.Panel2, wizard.Panel3})
            EXPECT_EQ(panel->isVisible(), panel == p.visible);
        EXPECT_EQ(wizard.btnPrev->isEnabled(), p.prevEnabled);
        EXPECT_EQ(wizard.btnNext->text().remove(u'&'), QString::fromUtf8(p.nextText));
        EXPECT_EQ(wizard.size(), size);
        // Every child of the visible page must be at least as wide as its minimum size hint, so no
        // field is squeezed.
        for (QWidget *field : p.visible->findChildren<QWidget *>())
            EXPECT_GE(field->width(), field->minimumSizeHint().width()) << field->objectName().toStdString();
        if (p.page < 2)
            click(wizard.btnNext);
    }
    click(wizard.btnPrev);
    EXPECT_EQ(wizard.PageIndex, 1);
    EXPECT_TRUE(wizard.Panel2->isVisible());
    EXPECT_TRUE(wizard.isVisible()) << "moving between pages never closes the wizard";
    // From page 2, one Next goes to page 3 and a second Next, now "Создать", accepts the dialog
    // and hides it.
    click(wizard.btnNext);
    click(wizard.btnNext);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_FALSE(wizard.isVisible());

    // The default folder is BaseFolder joined with the default title.
    const ExhibitionParams p = wizard.params();
    EXPECT_EQ(p.title, QStringLiteral("Новая выставка"));
    EXPECT_EQ(p.folder, QStringLiteral("/home/archive/Документы/Новая выставка"));
    EXPECT_EQ(QList<int>({p.imageWidth, p.imageHeight, p.thumbWidth, p.thumbHeight, p.perRow, p.rowsPerPage}),
              QList<int>({650, 600, 200, 180, 4, 5}));
    EXPECT_TRUE(p.single);
}

TEST(ExhibitionWizard, TitleRewritesTheFolderEvenAfterBrowse)
{
    // The scripted dialogs answer the next folder browse with a fixed path and record each call's
    // caption.
    ScriptedDialogs dialogs;
    TGalleryForm wizard;
    wizard.BaseFolder = QStringLiteral("/docs");
    wizard.show();
    dialogs.answerFolder(QStringLiteral("/srv/www/vystavki"));
    click(wizard.btnBrowse);
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls()[0].caption, QStringLiteral("Выберите папку для выставки"));
    EXPECT_EQ(wizard.edFolder->text(), QStringLiteral("/srv/www/vystavki"));

    wizard.edTitle->setFocus();
    // Editing the title rebuilds the folder from BaseFolder and the new title, replacing a folder
    // picked with Browse.
    QTest::keyClicks(wizard.edTitle, QStringLiteral(" 1905"));
    EXPECT_EQ(wizard.edFolder->text(), QStringLiteral("/docs/Новая выставка 1905"));

    // A cancelled folder browser keeps what was there.
    dialogs.answerFolder(QString());
    click(wizard.btnBrowse);
    EXPECT_EQ(wizard.edFolder->text(), QStringLiteral("/docs/Новая выставка 1905"));
}

TEST(ExhibitionWizard, NumberFieldsKeepToTheirBounds)
{
    TGalleryForm wizard;
    wizard.show();
    const struct
    {
        QSpinBox *edit;
        int minimum, maximum, step;
    } fields[] = {{wizard.edWidth, 1, 10000, 10},   {wizard.edHeight, 1, 10000, 10}, {wizard.edTnWidth, 1, 10000, 5},
                  {wizard.edTnHeight, 1, 10000, 5}, {wizard.edPerRow, 1, 8, 1},      {wizard.edRowsPerPage, 1, 255, 1}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.edit->objectName().toStdString());
        EXPECT_EQ(f.edit->minimum(), f.minimum);
        EXPECT_EQ(f.edit->maximum(), f.maximum);
        EXPECT_EQ(f.edit->singleStep(), f.step);
    }
    // Typing past a bound is refused as it is typed.
    wizard.PageIndex = 2;
    wizard.UpdatePages();
    wizard.edPerRow->setFocus();
    wizard.edPerRow->selectAll();
    // With the whole text selected, "9" would replace it, but the maximum of 8 rejects the
    // keystroke.
    QTest::keyClicks(wizard.edPerRow, QStringLiteral("9"));
    EXPECT_LE(wizard.edPerRow->value(), 8);
    wizard.edRowsPerPage->setFocus();
    wizard.edRowsPerPage->selectAll();
    // "300" exceeds 255, so params() must still report a value within the bound.
    QTest::keyClicks(wizard.edRowsPerPage, QStringLiteral("300"));
    EXPECT_LE(wizard.params().rowsPerPage, 255);
}

class ExhibitionRun : public ReportFixture
{
protected:
    // Three Next clicks move across two pages and then press "Создать", which accepts the wizard
    // with the given folder and the other defaults.
    void runWizardInto(const QString &folder)
    {
        whenWizardShows([folder](TGalleryForm &wizard) {
            wizard.edFolder->setText(folder);
            for (int i = 0; i < 3; ++i)
                click(wizard.btnNext);
        });
        publish::RunExhibitionWizard(nullptr, *db, *docs);
    }
    // Collects every URL that would be handed to the desktop browser.
    LaunchRecorder launched;
};

TEST_F(ExhibitionRun, WizardThenSiteThenTheFirstPageInTheBrowser)
{
    addDocumentsWithImages(3);
    openDocs();
    const QString folder = outPath(QStringLiteral("Город"));
    ProgressWatch watch;
    // BaseFolder is set before the title is edited, so the folder follows the title into the
    // output directory: out/Город.
    whenWizardShows([&](TGalleryForm &wizard) {
        wizard.BaseFolder = out->path();
        QTest::keyClicks(wizard.edTitle, QStringLiteral("x"));
        // The key click triggers the title edit first, and setText then rewrites the title once
        // more, so the folder ends up as the base folder joined with "Город".
        wizard.edTitle->setText(QStringLiteral("Город"));
        click(wizard.btnNext);
        click(wizard.btnNext);
        // Two per row and one row per page put three documents on two pages, so index1.html is
        // launched and index2.html also exists.
        wizard.edPerRow->setValue(2);
        wizard.edRowsPerPage->setValue(1);
        click(wizard.btnNext);
    });
    publish::RunExhibitionWizard(nullptr, *db, *docs);
    EXPECT_EQ(launched.urls, QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("/index1.html"))});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/index2.html")));
    EXPECT_TRUE(watch.shown) << "the progress window was up during the generation";
    EXPECT_EQ(watch.message, QStringLiteral("Пожалуйста дождитесь завершения процесса создания выставки"));
    // No modal window is left over after the run, neither the wizard nor the wait window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // One page: index.html is opened.
    launched.urls.clear();
    // With the defaults of 4 × 5, three documents fit on one page, so index.html is the page that
    // is opened.
    whenWizardShows([&](TGalleryForm &wizard) {
        wizard.edFolder->setText(outPath(QStringLiteral("одна")));
        for (int i = 0; i < 3; ++i)
            click(wizard.btnNext);
    });
    publish::RunExhibitionWizard(nullptr, *db, *docs);
    EXPECT_EQ(launched.urls, QList<QUrl>{QUrl::fromLocalFile(outPath(QStringLiteral("одна/index.html")))});
}

TEST_F(ExhibitionRun, CancelOrFailureOpensNothingAndHidesTheWaitWindow)
{
    addDocumentsWithImages(1);
    openDocs();
    whenWizardShows([](TGalleryForm &wizard) { click(wizard.btnCancel); });
    publish::RunExhibitionWizard(nullptr, *db, *docs);
    EXPECT_TRUE(launched.urls.isEmpty());

    // An empty folder is asked for again instead of being generated.
    whenWizardShows([&](TGalleryForm &wizard) {
        // An empty folder makes "Создать" show a message and keep the wizard open. Cancel then
        // ends the run without generating anything.
        wizard.edFolder->clear();
        for (int i = 0; i < 3; ++i)
            click(wizard.btnNext);
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(dialogs.messages().size(), 1);
        click(wizard.btnCancel);
    });
    publish::RunExhibitionWizard(nullptr, *db, *docs);

    const QString taken = outPath(QStringLiteral("занято"));
    // An existing images subfolder makes generation refuse the folder, and the Error has to leave
    // RunExhibitionWizard.
    QDir().mkpath(taken + QStringLiteral("/images"));
    whenWizardShows([&](TGalleryForm &wizard) {
        wizard.edFolder->setText(taken);
        for (int i = 0; i < 3; ++i)
            click(wizard.btnNext);
    });
    EXPECT_THROW(publish::RunExhibitionWizard(nullptr, *db, *docs), Error);
    // Even on failure, the wait window is gone and no browser is launched.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(launched.urls.isEmpty());
}

TEST_F(ExhibitionRun, ARelativeFolderIsShownFromHomeAndTheClosingMessageOffersTheBrowser)
{
    const QByteArray home = qgetenv("HOME");
    // HOME is pointed at the test's output folder so that a relative folder resolves inside it.
    // The scope guard restores HOME when the test leaves, including through a failed ASSERT.
    qputenv("HOME", out->path().toLocal8Bit());
    const auto restore = qScopeGuard([home] { qputenv("HOME", home); });
    addDocumentsWithImages(3);
    // A document without an image, with a shelf mark, should be named in the closing message as
    // left out.
    const qint64 bare = addDocument(QVariantMap{{"caption", "Без изображения"}, {"fnum", "5"}, {"onum", "1"}, {"dnum", "2"}, {"list", 4}});
    Q_UNUSED(bare);
    openDocs();
    const QString folder = outPath(QStringLiteral("Город"));

    // The folder question answered No: back to the first page, the resolved folder in its box.
    dialogs.answerButton(QMessageBox::No);
    whenWizardShows([&](TGalleryForm &wizard) {
        wizard.edFolder->setText(QStringLiteral("Город"));
        for (int i = 0; i < 3; ++i)
            click(wizard.btnNext);
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(wizard.PageIndex, 0);
        // After No, the wizard returns to its first page, with the relative name replaced by the
        // absolute path under HOME.
        EXPECT_EQ(wizard.edFolder->text(), folder);
        click(wizard.btnCancel);
    });
    publish::RunExhibitionWizard(nullptr, *db, *docs);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(folder)) << dialogs.messages()[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "nothing written before the person agreed";

    // Agreed, made; the closing message names the folder and what was left out, and No opens nothing.
    dialogs.clear();
    // The answers are consumed in order: Yes to the folder question, then No to opening the
    // browser in the closing message.
    dialogs.answerButton(QMessageBox::Yes);
    dialogs.answerButton(QMessageBox::No);
    whenWizardShows([&](TGalleryForm &wizard) {
        wizard.edFolder->setText(QStringLiteral("Город"));
        for (int i = 0; i < 3; ++i)
            click(wizard.btnNext);
    });
    publish::RunExhibitionWizard(nullptr, *db, *docs);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/index.html"))) << "made in the home folder";
    ASSERT_EQ(dialogs.messages().size(), 2);
    const QString closing = dialogs.messages()[1].text;
    EXPECT_TRUE(closing.contains(folder)) << closing.toStdString();
    // Three documents with images went onto one page, and the bare document is listed by its shelf
    // mark.
    EXPECT_TRUE(closing.contains(QStringLiteral("Документов: 3, страниц: 1"))) << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral("Ф.5. Оп.1. Д.2. Л.4"))) << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral("Открыть выставку в браузере?"))) << closing.toStdString();
    EXPECT_TRUE(launched.urls.isEmpty());

    // Yes opens the first page through the desktop's browser; an absolute folder is not asked about.
    dialogs.clear();
    // An absolute folder raises no question, so the single Yes goes to the closing message and the
    // browser is launched.
    dialogs.answerButton(QMessageBox::Yes);
    whenWizardShows([&](TGalleryForm &wizard) {
        wizard.edFolder->setText(outPath(QStringLiteral("Село")));
        for (int i = 0; i < 3; ++i)
            click(wizard.btnNext);
    });
    publish::RunExhibitionWizard(nullptr, *db, *docs);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(launched.urls, QList<QUrl>{QUrl::fromLocalFile(outPath(QStringLiteral("Село/index.html")))});
}

TEST_F(ExhibitionRun, StopLeavesTheFolderAsItWas)
{
    // Forty large images make a run long enough for Stop to be pressed while it is still going.
    addDocumentsWithImages(40, 1600, 1200);
    openDocs();

    // A folder the run made goes whole.
    const QString made = outPath(QStringLiteral("Новая"));
    {
        // This watch is built with 100 and is expected to press Stop during the run, as
        // pressedStop confirms.
        ProgressWatch watch(100);
        runWizardInto(made);
        EXPECT_TRUE(watch.pressedStop);
        EXPECT_EQ(watch.caption, QStringLiteral("Создание выставки"));
    }
    // A folder created by the stopped run is removed entirely.
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_TRUE(launched.urls.isEmpty());
    ASSERT_FALSE(dialogs.messages().isEmpty());
    EXPECT_EQ(dialogs.messages().last().text,
              QStringLiteral("Создание выставки остановлено. Начатые страницы и изображения удалены."));

    // A folder that was there keeps what it held, and nothing of the run.
    const QString kept = outPath(QStringLiteral("Было"));
    // A folder that existed before the run, holding a file of its own, must keep exactly that file
    // after a stop.
    QDir().mkpath(kept);
    QFile notes(kept + QStringLiteral("/заметки.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("keep");
    notes.close();
    {
        ProgressWatch watch(100);
        runWizardInto(kept);
        EXPECT_TRUE(watch.pressedStop);
    }
    // Hidden entries are listed too, so no leftover of the stopped run can escape the check.
    EXPECT_EQ(QDir(kept).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("заметки.txt")});

    // The same folder then takes a whole exhibition: nothing of the stopped run stands in the way.
    runWizardInto(kept);
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/index1.html")));
    EXPECT_EQ(launched.urls.size(), 1);
}
