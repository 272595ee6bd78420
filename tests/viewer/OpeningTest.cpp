// The viewer opened by its callers, as the running program wires them: the main window's
// "Открыть фотографию" and the card's picture.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/ViewerCommands.h"
#include "card/forms/UnitFrm.h"
#include "viewer/forms/ImageView.h"
#include "viewer/forms/PreviewFrm.h"
#include "ui/NumberEdit.h"
#include "store/DBMod.h"
#include "store/SampleCatalogue.h"
#include "ui/Shared.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ViewerOpening : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("open")));
        db->TransitionType = 0;
        QList<sample::Document> docs;
        for (int i = 1; i <= 3; ++i) {
            sample::Document d;
            d.fnum = QStringLiteral("1");
            d.onum = QStringLiteral("1");
            d.dnum = QStringLiteral("1");
            d.list = i;
            d.caption = QStringLiteral("Лист %1").arg(i);
            docs << d;
        }
        sample::insertDocuments(db->MyServer, docs);
        db->myDocs.setSortField(QStringLiteral("id"));
        db->myDocs.open();
        viewer = std::make_unique<TPreviewFrm>();
        viewer->setDataModule(*db);
        ui::shared().previewFrm = viewer.get();
    }
    void TearDown() override
    {
        ui::shared().previewFrm = nullptr;
        viewer.reset();
        db.reset();
    }

    // Runs the opening command; while the viewer is up (modal), does what is asked in it, then
    // closes it with Esc. Returns the caption it had when it became active.
    QString whileOpen(const std::function<void()> &command, const std::function<void()> &inside = {})
    {
        QString caption;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!viewer->isVisible() || !viewer->isActiveWindow() || viewer->windowTitle() == QStringLiteral("Просмотр: "))
                return;
            poll.stop();
            caption = viewer->windowTitle();
            if (inside)
                inside();
            QTest::keyClick(viewer->imgView, Qt::Key_Escape);
        });
        poll.start();
        QTimer::singleShot(10000, viewer.get(), [this] { viewer->reject(); }); // never hang the run
        command();
        return caption;
    }

    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TPreviewFrm> viewer;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(ViewerOpening, FromTheMainWindowOnItsList)
{
    TMainFrm window;
    window.setDataModule(*db);
    window.show();
    QApplication::processEvents();
    db->myDocs.setRecNo(1);
    // Opened from the selection before: the main window's opening browses its own list again.
    store::Dataset selection(db->MyServer, QStringLiteral("mySelect"));
    selection.setSql(QStringLiteral("SELECT * FROM documents WHERE id = 3"));
    selection.open();
    viewer->setBrowsedList(selection, true);
    const QString caption = whileOpen([&] { window.N1->trigger(); }, [this] { QTest::keyClick(viewer->imgView, Qt::Key_Right); });
    EXPECT_EQ(caption, QStringLiteral("Просмотр: Лист 2"));
    EXPECT_EQ(db->myDocs.recNo(), 2) << "the main list followed the viewer";
    EXPECT_FALSE(viewer->inSelection());
}

TEST_F(ViewerOpening, FromTheCardsPictureAndTheCardShowsTheDocumentReachedThere)
{
    TUnitFrm card;
    card.setDataModule(*db);
    connectCardToViewer(card, *viewer);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // Opened from the selection before: the card's opening browses the main list again.
    store::Dataset selection(db->MyServer, QStringLiteral("mySelect"));
    selection.setSql(QStringLiteral("SELECT * FROM documents WHERE id = 3"));
    selection.open();
    viewer->setBrowsedList(selection, true);
    const QString caption = whileOpen([&] { card.imgPhotoDblClick(); }, [this] { QTest::keyClick(viewer->imgView, Qt::Key_End); });
    EXPECT_EQ(caption, QStringLiteral("Просмотр: Лист 1"));
    EXPECT_EQ(db->myDocs.recNo(), 2);
    EXPECT_EQ(card.edLists->text(), QStringLiteral("3")) << "the card shows the document the viewer moved to";
}
