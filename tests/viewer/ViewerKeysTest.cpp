// The viewer by keyboard alone: every command on a key, the keys in the context menu and the tool
// tips, Tab through the buttons, and F1.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "images/ImageCodec.h"
#include "store/DBMod.h"
#include "store/SampleCatalogue.h"
#include "ui/Help.h"
#include "viewer/forms/ImageView.h"
#include "viewer/forms/PreviewFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Three documents share one dark cyan picture. The add and remove callbacks are replaced by
// recorders, so Insert and Delete are checked through added and removed without a selection
// window.
class ViewerKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("vkeys")));
        db->TransitionType = 0;
        QList<sample::Document> docs;
        for (int i = 1; i <= 3; ++i) {
            sample::Document d;
            d.fnum = QString::number(i);
            d.onum = QStringLiteral("1");
            d.dnum = QStringLiteral("1");
            d.caption = QStringLiteral("Снимок %1").arg(i);
            docs << d;
        }
        sample::insertDocuments(db->MyServer, docs);
        QImage image(120, 90, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        CodecParams params;
        params.applyQuality(90);
        for (int id = 1; id <= 3; ++id)
            db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"),
                                      {id, images::encodeJpeg(image, params), QByteArray()});
        db->myDocs.setSortField(QStringLiteral("id"));
        db->myDocs.open();
        viewer = std::make_unique<TPreviewFrm>();
        viewer->setDataModule(*db);
        viewer->addToSelection = [this](const QString &ids) { added << ids; };
        viewer->removeFromSelection = [this](qint64 id) { removed << id; };
    }
    void TearDown() override
    {
        // A context menu left open by a failed check is closed here, so it cannot outlive the
        // viewer or take keys meant for the next test.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        viewer.reset();
        db.reset();
    }
    void open(bool inSelection = false)
    {
        viewer->setBrowsedList(db->myDocs, inSelection);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
        QApplication::processEvents();
        // key() sends to whichever widget has the focus, so each test must start with the image
        // view focused.
        ASSERT_TRUE(viewer->imgView->hasFocus());
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sending to the focus widget, not to a fixed one, lets Tab move the focus and lets Space
        // press whichever button the focus reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), modifiers);
        QApplication::processEvents();
    }
    static QWidget *openPopup()
    {
        // Polls for up to 200 ms in steps of 10 ms and returns null if no popup has opened.
        for (int i = 0; i < 20 && !QApplication::activePopupWidget(); ++i)
            QTest::qWait(10);
        return QApplication::activePopupWidget();
    }

    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TPreviewFrm> viewer;
    ScriptedDialogs dialogs;
    QStringList added;
    QList<qint64> removed;
};

TEST_F(ViewerKeys, EveryCommandRunsByItsKey)
{
    open();
    key(Qt::Key_F11);
    EXPECT_TRUE(viewer->btnFullScreen->isChecked());
    EXPECT_FALSE(viewer->pnToolbar->isVisible());
    // F11 must still work while the toolbar, and the button it belongs to, are hidden.
    key(Qt::Key_F11); // the toolbar is hidden, the key still works
    EXPECT_FALSE(viewer->btnFullScreen->isChecked());
    EXPECT_TRUE(viewer->pnToolbar->isVisible());

    key(Qt::Key_F5);
    EXPECT_TRUE(viewer->btnPlay->isChecked());
    EXPECT_TRUE(viewer->tmTimer->isActive());
    EXPECT_TRUE(viewer->tbPeriod->isVisible());
    key(Qt::Key_F5);
    EXPECT_FALSE(viewer->tmTimer->isActive());

    ASSERT_TRUE(viewer->btnZoomFit->isChecked());
    key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_FALSE(viewer->btnZoomFit->isChecked());
    key(Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_TRUE(viewer->btnZoomFit->isChecked());

    ASSERT_TRUE(viewer->chbApplyFilter->isChecked());
    // Alt with the check box's letter unchecks it, as a mnemonic would.
    QTest::sendKeyEvent(QTest::Click, viewer->imgView, Qt::Key(u'Ж'), QStringLiteral("ж"), Qt::AltModifier);
    QTest::qWait(300); // a button pressed by its letter shows itself pressed for a moment
    EXPECT_FALSE(viewer->chbApplyFilter->isChecked());

    viewer->imgView->setFocus(); // the check box pressed by its letter took the focus
    // Record 1 is document 2, so Insert must pass "2" to the add callback.
    db->myDocs.setRecNo(1);
    key(Qt::Key_Insert);
    EXPECT_EQ(added, QStringList{QStringLiteral("2")});
    key(Qt::Key_Delete); // not in the selection: nothing to remove
    EXPECT_TRUE(removed.isEmpty());

    // An empty answer cancels the save dialog; the one recorded call proves Ctrl+S asked for a
    // file.
    dialogs.answerFile(QString()); // the save dialog, cancelled
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.calls().size(), 1);
    EXPECT_EQ(dialogs.calls()[0].kind, QStringLiteral("saveFile"));
    EXPECT_TRUE(viewer->isVisible());
}

TEST_F(ViewerKeys, DeleteRemovesFromTheSelectionAndInsertDoesNotAdd)
{
    // In selection mode, Insert adds nothing and Delete passes the current document's id (record
    // 0, id 1) to the remove callback.
    open(true);
    db->myDocs.setRecNo(0);
    key(Qt::Key_Insert);
    EXPECT_TRUE(added.isEmpty());
    key(Qt::Key_Delete);
    EXPECT_EQ(removed, QList<qint64>{1});
}

TEST_F(ViewerKeys, ShiftF10OpensTheMenuWhereEveryCommandShowsItsKey)
{
    open();
    key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(openPopup(), viewer->pmViewer);
    QList<QKeySequence> letters;
    for (QAction *a : viewer->pmViewer->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        SCOPED_TRACE(a->text().toStdString());
        // A key may come from the action's shortcut or from text after a tab in its caption. Each
        // visible action's mnemonic must be present and must not repeat another's.
        EXPECT_TRUE(!a->shortcut().isEmpty() || a->text().contains(u'\t'));
        const QKeySequence letter = QKeySequence::mnemonic(a->text());
        EXPECT_FALSE(letter.isEmpty());
        EXPECT_FALSE(letters.contains(letter));
        letters << letter;
    }
    EXPECT_FALSE(viewer->actRemove->isVisible()) << "the main list's viewer offers adding only";

    // A letter in the menu runs its command.
    QTest::sendKeyEvent(QTest::Click, viewer->pmViewer, Qt::Key(u'Э'), QStringLiteral("э"), Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_TRUE(viewer->btnFullScreen->isChecked());
    key(Qt::Key_Escape);
    EXPECT_FALSE(viewer->btnFullScreen->isChecked());

    for (QToolButton *b : viewer->pnToolbar->findChildren<QToolButton *>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        // The toolbar tool tips end in a key in parentheses, and the accessible names must not
        // carry that part.
        EXPECT_TRUE(b->toolTip().endsWith(u')')) << b->toolTip().toStdString();
        EXPECT_FALSE(b->accessibleName().contains(u'('));
    }
}

TEST_F(ViewerKeys, TabReachesTheButtonsAndSpacePressesThem)
{
    open();
    QList<QWidget *> reached;
    // Presses Tab at most 20 times and stops once the focus comes back round to the image view.
    for (int i = 0; i < 20; ++i) {
        key(Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (focus == viewer->imgView)
            break;
        reached << focus;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{viewer->btnSave, viewer->btnAdd, viewer->btnFirst, viewer->btnNext,
                                                       viewer->btnPlay, viewer->btnZoomIn, viewer->btnZoomFit,
                                                       viewer->btnFullScreen, viewer->chbApplyFilter})
        EXPECT_TRUE(reached.contains(w)) << w->objectName().toStdString();
    EXPECT_FALSE(reached.contains(viewer->btnRemove)) << "a hidden button takes no focus";

    // Space on the focused button presses it and turns full screen on.
    viewer->btnFullScreen->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_TRUE(viewer->btnFullScreen->isChecked());
}

TEST_F(ViewerKeys, F1OpensTheViewersPage)
{
    open();
    key(Qt::Key_F1);
    // F1 must make a help window as the viewer's child, with the viewer's own page title, and
    // raise no message.
    auto *help = viewer->findChild<THelpFrm *>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Тальвира — Просмотр изображений и слайд-шоу"));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

} // namespace
