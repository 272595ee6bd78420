// The viewer window driven through its buttons and keys on a real catalogue with real pictures.
#include "ExifFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/ViewerCommands.h"
#include "images/ImageCodec.h"
#include "viewer/forms/ImageView.h"
#include "viewer/forms/PreviewFrm.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "store/SampleCatalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The colour of each document's picture, so a test sees which one is shown.
const QColor kColours[] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220), QColor(220, 220, 30)};

// Fills the whole image with one colour and encodes it at quality 90, so the lossy round trip
// still leaves the centre pixel within the 20-per-channel tolerance that shownId allows.
QByteArray jpegOf(const QColor &colour, QSize size = {160, 120})
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    CodecParams params;
    params.applyQuality(90);
    return images::encodeJpeg(image, params);
}

// Each test gets a fresh database with four documents and a viewer bound to it. The documents
// differ by fonds number, 1 to 4, while inventory, file and sheet stay 2, 3 and 4, so the third
// status panel tells them apart. The scripted dialogs record messages and file questions instead
// of showing them.
class Viewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("view")));
        // With no transition, each move puts its picture in place at once;
        // TransitionsFollowTheConfiguredEffect sets other values case by case.
        db->TransitionType = 0;
        QList<sample::Document> docs;
        for (int i = 1; i <= 4; ++i) {
            sample::Document d;
            d.fnum = QString::number(i);
            d.onum = QStringLiteral("2");
            d.dnum = QStringLiteral("3");
            d.list = 4;
            d.caption = QStringLiteral("Снимок %1").arg(i);
            d.year = 1900 + i;
            docs << d;
        }
        // The pictures are inserted after the documents and keyed by the ids 1 to 3 that the tests
        // take the first three documents to have.
        sample::insertDocuments(db->MyServer, docs);
        // Documents 1..3 have pictures; 4 has none.
        for (int id = 1; id <= 3; ++id)
            setPicture(id, jpegOf(kColours[id - 1]));
        // Sorting by id makes record numbers 0 to 3 match ids 1 to 4, so setRecNo(1) puts the
        // cursor on document 2.
        db->myDocs.setSortField(QStringLiteral("id"));
        db->myDocs.open();
        viewer = std::make_unique<TPreviewFrm>();
        viewer->setDataModule(*db);
    }
    void TearDown() override
    {
        // The viewer goes before the data module it was given by setDataModule.
        viewer.reset();
        db.reset();
        // Some tests set a Russian default locale for the decimal comma in the zoom text;
        // restoring it here keeps that out of later tests.
        QLocale::setDefault(QLocale::system());
    }

    // Deleting first keeps one photo row per document, so a second call on the same id replaces
    // the picture, as DamagedPicture and NeighboursAreDecodedAhead need. The thumbnail is left
    // empty.
    void setPicture(int docId, const QByteArray &bytes)
    {
        db->MyServer.executeBound(QStringLiteral("DELETE FROM photos WHERE doc_id = ?"), {docId});
        db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"),
                                  {docId, bytes, QByteArray()});
    }

    // Opens the viewer on the list as its callers do (shown modelessly here, so the test goes on).
    void open(store::Dataset &list, bool inSelection)
    {
        // A failed ASSERT inside this void helper only leaves the helper, and the test then goes
        // on with a viewer that may not be active.
        viewer->setBrowsedList(list, inSelection);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
        QApplication::processEvents();
    }
    void open() { open(db->myDocs, false); }

    // The id of the document whose picture is shown (0: a blank view).
    int shownId() const
    {
        // Reads the centre pixel and matches it against kColours. It returns 0 when no picture is
        // shown and -1 when the picture matches no colour. The result is the colour's index plus
        // one, not a document id: a document whose picture was replaced with kColours[3] reports
        // 4.
        const QImage &picture = viewer->imgView->picture();
        if (picture.isNull())
            return 0;
        const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        for (int i = 0; i < 4; ++i)
            if (std::abs(c.red() - kColours[i].red()) < 20 && std::abs(c.green() - kColours[i].green()) < 20
                && std::abs(c.blue() - kColours[i].blue()) < 20)
                return i + 1;
        return -1;
    }
    // Reads the main list's cursor, not the viewer, so the tests can see whether the main list
    // follows the viewer's moves.
    int currentId() const { return db->myDocs.value(QStringLiteral("id")).toInt(); }

    void release(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Key presses go to the image view, which holds the focus once open() has run.
        QTest::keyClick(viewer->imgView, Qt::Key(key), modifiers);
    }

    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TPreviewFrm> viewer;
    ScriptedDialogs dialogs;
};

} // namespace

// setRecNo(1) puts the cursor on document 2. The Russian locale makes the zoom text "100,0%", and
// panel 2 gives that document's fonds, inventory, file and sheet.
TEST_F(Viewer, OpeningShowsTheCurrentDocumentWithItsTexts)
{
    QLocale::setDefault(QLocale(QLocale::Russian));
    db->myDocs.setRecNo(1);
    open();
    EXPECT_EQ(shownId(), 2);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Просмотр: Снимок 2"));
    EXPECT_EQ(viewer->panelText(0), QStringLiteral("Масштаб: 100,0%"));
    EXPECT_EQ(viewer->panelText(1), QStringLiteral("Снимок 2, ") + db->myDocs.value(QStringLiteral("custom_date")).toString());
    EXPECT_EQ(viewer->panelText(2), QStringLiteral("Ф.2, Оп.2, Д.3, Л.4"));
    EXPECT_TRUE(viewer->btnAdd->isVisible());
    EXPECT_FALSE(viewer->btnRemove->isVisible());
    EXPECT_FALSE(viewer->pnLoading->isVisible());
    EXPECT_FALSE(viewer->tbPeriod->isVisible());
    EXPECT_TRUE(viewer->imgView->hasFocus());
    // The middle status panel takes the window's width less 300.
    EXPECT_EQ(viewer->sbPanels[1]->width(), viewer->width() - 300);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Viewer, KeysAndButtonsWalkTheListWithWrapAround)
{
    open();
    // Each step: what is pressed and the document shown after it (4 has no picture: blank).
    const struct
    {
        const char *what;
        std::function<void()> press;
        int id;
    } steps[] = {
        {"Left on the first", [this] { release(Qt::Key_Left); }, 4},
        {"Right on the last", [this] { release(Qt::Key_Right); }, 1},
        {"Space", [this] { release(Qt::Key_Space); }, 2},
        {"Enter", [this] { release(Qt::Key_Return); }, 3},
        {"keypad Enter", [this] { release(Qt::Key_Enter, Qt::KeypadModifier); }, 4},
        {"Backspace", [this] { release(Qt::Key_Backspace); }, 3},
        {"Home", [this] { release(Qt::Key_Home); }, 1},
        {"End", [this] { release(Qt::Key_End); }, 4},
        {"btnNext on the last", [this] { QTest::mouseClick(viewer->btnNext, Qt::LeftButton); }, 1},
        {"btnPrev on the first", [this] { QTest::mouseClick(viewer->btnPrev, Qt::LeftButton); }, 4},
        {"btnFirst", [this] { QTest::mouseClick(viewer->btnFirst, Qt::LeftButton); }, 1},
        {"btnLast", [this] { QTest::mouseClick(viewer->btnLast, Qt::LeftButton); }, 4},
    };
    for (const auto &step : steps) {
        step.press();
        EXPECT_EQ(currentId(), step.id) << step.what << ": the list follows";
        // Document 4 has no picture, so a blank view (0) is expected for it.
        EXPECT_EQ(shownId(), step.id == 4 ? 0 : step.id) << step.what;
        EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Просмотр: Снимок %1").arg(step.id)) << step.what;
    }
    EXPECT_TRUE(viewer->isVisible()) << "Enter and Space never close the viewer";
    EXPECT_TRUE(dialogs.messages().isEmpty()) << "a document without a picture is no error";
}

// Record 3 is document 4, the one without a picture.
TEST_F(Viewer, DocumentWithoutAPictureShowsABlankView)
{
    db->myDocs.setRecNo(3);
    open();
    EXPECT_TRUE(viewer->imgView->picture().isNull());
    // The middle of the grabbed frame must show the viewport's Dark palette colour, which proves
    // nothing is painted there, not even a stale picture.
    const QImage frame = viewer->imgView->grabFrame().toImage();
    const QColor background = viewer->imgView->viewport()->palette().color(QPalette::Dark);
    EXPECT_EQ(frame.pixelColor(frame.width() / 2, frame.height() / 2).rgb(), background.rgb());
    EXPECT_EQ(viewer->panelText(2), QStringLiteral("Ф.4, Оп.2, Д.3, Л.4"));
    // Saving has nothing to write and says so; no dialog is opened.
    QTest::mouseClick(viewer->btnSave, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("нет изображения")));
}

TEST_F(Viewer, DamagedPictureIsReportedAndTheViewStaysBlank)
{
    // The first 200 bytes of a valid JPEG give a file that begins correctly but cannot be decoded;
    // it becomes document 2's picture.
    setPicture(2, jpegOf(Qt::red).left(200));
    open();
    release(Qt::Key_Right);
    EXPECT_EQ(currentId(), 2);
    EXPECT_EQ(shownId(), 0);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Просмотр: Снимок 2")) << "the texts name the document";
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_FALSE(viewer->pnLoading->isVisible()) << "the loading notice goes on every way out";
    // After the error, the next move still decodes and shows document 3.
    release(Qt::Key_Right);
    EXPECT_EQ(shownId(), 3);
}

// The zoom table, as these expectations trace it, runs 10, 25, 50, 66, 75, 100, 150, 200, 400,
// with 100 at step 5. From 100 %, zooming in gives 150, 200 and 400, then stays at 400 with
// zoom-in disabled. A move resets the step to 5 but keeps the 400 % view, so zooming out then
// starts at 75, not at 200.
TEST_F(Viewer, ZoomWalksBothWaysAndTheZoomIsKeptAfterAMove)
{
    QLocale::setDefault(QLocale(QLocale::Russian));
    open();
    const auto zoomIn = [this] { release(Qt::Key_Plus, Qt::KeypadModifier); };
    const auto zoomOut = [this] { release(Qt::Key_Minus, Qt::KeypadModifier); };
    for (const char *percent : {"150,0", "200,0", "400,0", "400,0"}) {
        zoomIn();
        EXPECT_EQ(viewer->panelText(0), QStringLiteral("Масштаб: %1%").arg(QLatin1String(percent)));
    }
    EXPECT_FALSE(viewer->btnZoomIn->isEnabled());
    EXPECT_TRUE(viewer->btnZoomOut->isEnabled());
    EXPECT_FALSE(viewer->btnZoomFit->isChecked()) << "the view no longer shrinks to the window";
    // Plain Key_Plus without KeypadModifier must leave the zoom at 400 %.
    release(Qt::Key_Plus); // the plus of the main keys is no zoom
    // On document 1, Home keeps the same document but still counts as a move, which is what resets
    // the step.
    release(Qt::Key_Home);
    EXPECT_EQ(viewer->zoomStep(), 5);
    EXPECT_TRUE(viewer->btnZoomIn->isEnabled()) << "the step is back in the middle of the table";
    EXPECT_EQ(viewer->panelText(0), QStringLiteral("Масштаб: 400,0%")) << "the view keeps its zoom";
    for (const char *percent : {"75,0", "66,0", "50,0", "25,0", "10,0", "10,0"}) {
        zoomOut();
        EXPECT_EQ(viewer->panelText(0), QStringLiteral("Масштаб: %1%").arg(QLatin1String(percent)));
    }
    EXPECT_FALSE(viewer->btnZoomOut->isEnabled());

    // 150 %, then the next document: still 150 %, and zooming in goes to 150 % again (step 6).
    release(Qt::Key_Home);
    QTest::mouseClick(viewer->btnZoomIn, Qt::LeftButton);
    EXPECT_EQ(viewer->panelText(0), QStringLiteral("Масштаб: 150,0%")) << "from the middle of the table, not from 10 %";
    release(Qt::Key_Right);
    EXPECT_EQ(viewer->panelText(0), QStringLiteral("Масштаб: 150,0%"));
    // The move keeps 150 % on screen but resets the step to 5, so zooming in again lands on step
    // 6, which is 150 % once more.
    EXPECT_EQ(viewer->zoomStep(), 5);
    zoomIn();
    EXPECT_EQ(viewer->zoomStep(), 6);
    EXPECT_EQ(viewer->panelText(0), QStringLiteral("Масштаб: 150,0%"));
}

TEST_F(Viewer, LargePicturesShrinkToTheWindowWhileFitIsDown)
{
    // Document 1 gets a 3000 x 2000 picture, wider than the viewport, so the fit button, down by
    // default, must shrink it.
    setPicture(1, jpegOf(kColours[0], {3000, 2000}));
    open();
    const double shrunk = viewer->imgView->zoom();
    EXPECT_LT(shrunk, 100.0);
    // The shown width may exceed the viewport by one pixel to allow for rounding.
    EXPECT_LE(3000 * shrunk / 100, viewer->imgView->viewport()->width() + 1);
    EXPECT_TRUE(viewer->btnZoomFit->isChecked());
    QTest::mouseClick(viewer->btnZoomFit, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(viewer->imgView->zoom(), 100.0);
    // The expected text is built with the current default locale, since TearDown has restored it
    // to the system one by this point.
    EXPECT_EQ(viewer->panelText(0), QLocale().toString(100.0, 'f', 1).prepend(QStringLiteral("Масштаб: ")) + "%");
    // Smoothing: a Hermite pass is pending after a zoom only while the box is checked.
    release(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_TRUE(viewer->imgView->smoothingPending());
    QTest::mouseClick(viewer->chbApplyFilter, Qt::LeftButton);
    EXPECT_FALSE(viewer->chbApplyFilter->isChecked());
    EXPECT_FALSE(viewer->imgView->smoothingPending());
}

// In full screen the toolbar and status bar are hidden. The first Esc only leaves full screen; a
// second Esc rejects the dialog.
TEST_F(Viewer, EscLeavesFullScreenFirstThenCloses)
{
    open();
    QTest::mouseClick(viewer->btnFullScreen, Qt::LeftButton);
    EXPECT_TRUE(viewer->isFullScreen());
    EXPECT_FALSE(viewer->pnToolbar->isVisible());
    EXPECT_FALSE(viewer->sbStatus->isVisible());
    QTest::keyClick(viewer->imgView, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isFullScreen());
    EXPECT_FALSE(viewer->btnFullScreen->isChecked());
    EXPECT_TRUE(viewer->pnToolbar->isVisible());
    EXPECT_TRUE(viewer->isVisible());
    // A double click on the picture leaves full screen too.
    QTest::mouseClick(viewer->btnFullScreen, Qt::LeftButton);
    QTest::mouseDClick(viewer->imgView->viewport(), Qt::LeftButton);
    EXPECT_FALSE(viewer->isFullScreen());
    QTest::keyClick(viewer->imgView, Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->result(), QDialog::Rejected);
    // Hidden: blank, the caption reset.
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Просмотр: "));
    EXPECT_TRUE(viewer->imgView->picture().isNull());
}

TEST_F(Viewer, SelectionModeAndBackToTheMainList)
{
    // The selection holds documents 2 and 3, so Right from 3 wraps to 2 inside the selection while
    // the main list stays on its record 0 (id 1).
    store::Dataset selection(db->MyServer, QStringLiteral("mySelect"));
    selection.setSql(QStringLiteral("SELECT * FROM documents WHERE id IN (2, 3)"));
    selection.setSortField(QStringLiteral("id"));
    selection.open();
    open(selection, true);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Просмотр: Снимок 2 (в подборке)"));
    EXPECT_FALSE(viewer->btnAdd->isVisible());
    EXPECT_TRUE(viewer->btnRemove->isVisible());
    EXPECT_EQ(shownId(), 2);
    release(Qt::Key_Right);
    EXPECT_EQ(shownId(), 3) << "the picture follows the selection";
    release(Qt::Key_Right);
    EXPECT_EQ(shownId(), 2);
    EXPECT_EQ(currentId(), 1) << "the main list stays where it was";
    QTest::keyClick(viewer->imgView, Qt::Key_Escape);

    // Opened again on the main list, the viewer goes back to normal mode: Add is shown, Remove
    // hidden, and moves drive myDocs.
    open();
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Просмотр: Снимок 1"));
    EXPECT_TRUE(viewer->btnAdd->isVisible());
    EXPECT_FALSE(viewer->btnRemove->isVisible());
    release(Qt::Key_Right);
    EXPECT_EQ(currentId(), 2);
    EXPECT_EQ(shownId(), 2);
}

TEST_F(Viewer, RemovingFromTheSelectionShowsTheNextDocumentAndClosesWhenItIsEmpty)
{
    // A real selection form is connected to the viewer, so btnRemove changes what is in the
    // selection and the viewer browses the result. Record 1 of the three added documents is
    // document 2.
    TSelectionForm selection(db.get());
    connectViewerToSelection(*viewer, selection);
    selection.AddToSelection(QStringLiteral("1, 2, 3"));
    selection.mySelect.setRecNo(1);
    open(selection.mySelect, true);
    ASSERT_EQ(shownId(), 2);

    viewer->btnRemove->click();
    EXPECT_FALSE(selection.IsInSelection(2));
    EXPECT_EQ(shownId(), 3) << "the document that followed the removed one";
    // Document 3 was the last one, so removing it brings the viewer round to the first remaining
    // document, 1.
    viewer->btnRemove->click();
    EXPECT_EQ(shownId(), 1) << "after the last one, the first";
    EXPECT_TRUE(viewer->isVisible());
    viewer->btnRemove->click();
    EXPECT_FALSE(selection.IsInSelection(1));
    EXPECT_FALSE(viewer->isVisible()) << "an empty selection closes the viewer";
}

// The caption contains a slash, and the preset name shows it as an underscore. The preset name is
// built from the shelfmark, the caption and the date.
TEST_F(Viewer, SaveWritesTheShownPictureUnderThePresetName)
{
    QTemporaryDir dir;
    db->MyServer.execute(QStringLiteral("UPDATE documents SET caption = 'Мост 1905/1906' WHERE id = 1"));
    db->myDocs.refresh();
    open();
    // The target name has no extension; choosing the PNG filter is what gives the written file
    // ".png".
    const QString target = dir.filePath(QStringLiteral("снимок"));
    dialogs.answerFile(target);
    dialogs.nextSelectedFilter = QStringLiteral("PNG (*.png)");
    QTest::mouseClick(viewer->btnSave, Qt::LeftButton);
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls()[0].preset,
              QStringLiteral("Ф.1, Оп.2, Д.3, Л.4_Мост 1905_1906, ") + db->myDocs.value(QStringLiteral("custom_date")).toString());
    const QImage saved = images::readImageFile(target + QStringLiteral(".png"));
    EXPECT_EQ(saved.size(), QSize(160, 120));
    EXPECT_NEAR(saved.pixelColor(80, 60).red(), kColours[0].red(), 12);
}

// The slide show period starts at 3000 ms, and the slider counts in seconds, so a value of 1 gives
// 1000 ms. tmTimerTimer is called directly, so the test moves to document 2 without waiting.
TEST_F(Viewer, SlideShowRunsOnThePeriodAndStopsOnHide)
{
    open();
    QTest::mouseClick(viewer->btnPlay, Qt::LeftButton);
    EXPECT_TRUE(viewer->tmTimer->isActive());
    EXPECT_TRUE(viewer->tbPeriod->isVisible());
    EXPECT_EQ(viewer->tmTimer->interval(), 3000);
    viewer->tbPeriod->setValue(1);
    EXPECT_EQ(viewer->tmTimer->interval(), 1000);
    viewer->tmTimerTimer();
    EXPECT_EQ(currentId(), 2);
    EXPECT_TRUE(viewer->tmTimer->isActive()) << "restarted after the loading";
    EXPECT_FALSE(viewer->pnLoading->isVisible());
    QTest::mouseClick(viewer->btnPlay, Qt::LeftButton);
    EXPECT_FALSE(viewer->tmTimer->isActive());
    EXPECT_FALSE(viewer->tbPeriod->isVisible());
    QTest::mouseClick(viewer->btnPlay, Qt::LeftButton);
    // Starting play again and then rejecting the dialog checks that hiding the viewer both
    // unchecks btnPlay and stops the timer.
    viewer->reject();
    EXPECT_FALSE(viewer->btnPlay->isChecked());
    EXPECT_FALSE(viewer->tmTimer->isActive());
    open();
    EXPECT_EQ(viewer->tmTimer->interval(), 1000) << "the period persists between openings";
    EXPECT_FALSE(viewer->tmTimer->isActive());
}

TEST_F(Viewer, TransitionsFollowTheConfiguredEffect)
{
    const struct
    {
        int configured;
        bool random;
        int effect;
    } cases[] = {{0, false, 0}, {7, false, 7}, {25, false, 0}, {30, true, -1}};
    for (const auto &c : cases) {
        db->TransitionType = quint16(c.configured);
        open();
        QSet<int> seen;
        // Eight moves over four documents go round the list twice.
        for (int i = 0; i < 8; ++i) {
            release(Qt::Key_Right);
            const int effect = viewer->lastEffect();
            seen << effect;
            if (c.random) {
                EXPECT_GE(effect, 0);
                EXPECT_LE(effect, 24);
            } else {
                EXPECT_EQ(effect, c.effect) << c.configured;
            }
            EXPECT_EQ(viewer->imgView->transitionRunning(), effect > 0) << c.configured;
        }
        if (c.random) {
            EXPECT_GT(seen.size(), 1) << "a new effect for each picture";
        }
        viewer->reject();
    }
}

TEST_F(Viewer, NeighboursAreDecodedAheadAndAReplacedPictureIsShownAsItIsNow)
{
    open();
    // The test waits, runs events, then waits again, so any decoding started by those events has
    // also finished before the checks.
    viewer->decodeAhead().waitAll();
    QApplication::processEvents();
    viewer->decodeAhead().waitAll();
    EXPECT_TRUE(viewer->decodeAhead().isReady(2)) << "the next one";
    // Opened on document 1, the previous document wraps to 4, which has no picture and so is never
    // queued.
    EXPECT_FALSE(viewer->decodeAhead().contains(4)) << "the previous one has no picture";
    // The next picture is replaced after it was decoded ahead: the viewer shows the new one.
    setPicture(2, jpegOf(kColours[3]));
    release(Qt::Key_Right);
    EXPECT_EQ(shownId(), 4);
    QApplication::processEvents();
    viewer->decodeAhead().waitAll();
    EXPECT_TRUE(viewer->decodeAhead().isReady(3));
    EXPECT_TRUE(viewer->decodeAhead().contains(1));
    release(Qt::Key_Right);
    EXPECT_EQ(shownId(), 3);
    viewer->reject();
    EXPECT_EQ(viewer->decodeAhead().size(), 0) << "nothing kept while the viewer is away";
}

TEST_F(Viewer, LargePictureShowsAQuickStandInThenTheWholeOneUpright)
{
    // 3000 x 2000 stored sideways: upright it is 2000 x 3000, red in its top-right corner.
    QImage stored(3000, 2000, QImage::Format_RGB888);
    stored.fill(kColours[0]);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            stored.setPixelColor(x, y, QColor(250, 250, 250));
    CodecParams params;
    params.applyQuality(90);
    setPicture(1, fixtures::withOrientation(images::encodeJpeg(stored, params), 6));
    // The test starts on document 3, so btnFirstClick wraps round to document 1.
    db->myDocs.setRecNo(2);
    open();
    viewer->btnFirstClick(); // no events pass: the whole picture cannot have been put in yet
    ASSERT_TRUE(viewer->showsStandIn());
    EXPECT_LT(viewer->imgView->picture().height(), 3000);
    EXPECT_EQ(viewer->imgView->pictureSize(), QSize(2000, 3000));
    const double shrunk = viewer->imgView->zoom();
    EXPECT_NEAR(shrunk, 100.0 * viewer->imgView->viewport()->height() / 3000, 0.01) << "shown as the whole one would be";
    const QImage frame = viewer->imgView->grabFrame().toImage();
    // The picture is centred, so its right edge sits at (viewport width + shown width) / 2. The
    // point is 5 pixels inside that edge and 5 pixels below the top. White gives green above 200;
    // the red fill gives 30.
    const QPoint corner = QPoint((viewer->imgView->viewport()->width() + int(2000 * shrunk / 100)) / 2 - 5, 5);
    EXPECT_GT(frame.pixelColor(corner).green(), 200) << "upright: the white corner at the top right";

    // Saving takes the whole picture, decoded by then.
    QTemporaryDir dir;
    dialogs.answerFile(dir.filePath(QStringLiteral("whole.png")));
    QTest::mouseClick(viewer->btnSave, Qt::LeftButton);
    EXPECT_FALSE(viewer->showsStandIn());
    EXPECT_EQ(images::readImageFile(dir.filePath(QStringLiteral("whole.png"))).size(), QSize(2000, 3000));
    // Putting the whole picture in place for saving keeps the zoom already in use.
    EXPECT_DOUBLE_EQ(viewer->imgView->zoom(), shrunk);

    // Left alone, the stand-in gives way to the whole picture by itself.
    viewer->reject();
    db->myDocs.setRecNo(0);
    open();
    for (int waited = 0; viewer->showsStandIn() && waited < 10000; waited += 20)
        QTest::qWait(20);
    EXPECT_FALSE(viewer->showsStandIn());
    EXPECT_EQ(viewer->imgView->picture().size(), QSize(2000, 3000));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}
