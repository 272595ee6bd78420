// Every window on a small office screen with enlarged text: 1024 × 768 pixels at 144 dpi, where
// the program has 683 × 512 of its own units. The ctest entry app_small_screen runs these tests
// on the offscreen platform with that screen (tests/support/screen-1024x768-144dpi.json); on any
// other screen they are skipped.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "admin/forms/CataloguesFrm.h"
#include "admin/forms/LoginForm.h"
#include "admin/forms/SQLSetupFrm.h"
#include "admin/forms/SetupForm.h"
#include "app/AboutFrm.h"
#include "app/AdvSearchForm.h"
#include "app/MainFrm.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "intake/forms/ImportForm.h"
#include "publish/forms/GalleryForm.h"
#include "publish/forms/SelectionForm.h"
#include "images/ImageStore.h"
#include "store/DBMod.h"
#include "ui/FileChooser.h"
#include "ui/Help.h"
#include "ui/ProgressFrm.h"
#include "ui/Shared.h"
#include "viewer/forms/PreviewFrm.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class SmallScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = QGuiApplication::primaryScreen();
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        // 1024 pixels at a ratio of 1.5 are 683 units, which give 1025 pixels back.
        if (qAbs(pixels.width() - 1024) > 1 || pixels.height() != 768 || screen->devicePixelRatio() < 1.49)
            GTEST_SKIP() << "not the small screen (" << pixels.width() << "×" << pixels.height() << " at "
                         << screen->logicalDotsPerInch() << " dpi, ratio " << screen->devicePixelRatio()
                         << "): run through the ctest entry app_small_screen";
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("small")));
    }

    // Shows the window as the program does and checks that all of it, frame included, lies on
    // the screen, and that its content fits the size it was given.
    void expectWithinScreen(QWidget &window)
    {
        window.show();
        QApplication::processEvents();
        const QString name = window.objectName();
        const QRect available = screen->availableGeometry();
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << name.toStdString() << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "×"
            << frame.height() << " on " << available.width() << "×" << available.height();
        if (const QLayout *layout = window.layout()) {
            const QSize least = layout->totalMinimumSize();
            EXPECT_LE(least.width(), window.width()) << name.toStdString() << " needs " << least.width();
            EXPECT_LE(least.height(), window.height()) << name.toStdString() << " needs " << least.height();
        }
        window.hide();
    }

    QScreen *screen = nullptr;
    std::unique_ptr<TDBMod> db;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(SmallScreen, TheMainWindowOpensWithinIt)
{
    auto window = std::make_unique<TMainFrm>();
    window->setDataModule(*db);
    expectWithinScreen(*window);
    // Its least size is the screen's at most: it can be made smaller, not larger.
    EXPECT_LE(window->minimumSize().width(), screen->availableGeometry().width());
}

TEST_F(SmallScreen, TheCardViewerHelpAndEveryDialogOpenWithinIt)
{
    const std::function<std::unique_ptr<QWidget>()> windows[] = {
        [&] {
            auto w = std::make_unique<TUnitFrm>();
            w->setDataModule(*db);
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] {
            auto w = std::make_unique<TPreviewFrm>();
            w->setDataModule(*db);
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] {
            auto w = std::make_unique<THelpFrm>();
            w->showPage(helpPagePath(QStringLiteral(TALVIRA_SOURCE_DIR "/"), 1010));
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TSelectionForm>(db.get())); },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TImportForm>(nullptr, db.get())); },
        [&] {
            return std::unique_ptr<QWidget>(std::make_unique<TFileChooser>(
                nullptr, QStringLiteral("Открыть"), QString(), images::qtFileFilter(images::photoFilterText()),
                TImportForm::kHelpTopic, [this] { return db->ProgramDir; }));
        },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TGalleryForm>()); },
        [&] {
            auto w = std::make_unique<TSetupForm>();
            w->setDataModule(*db);
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] {
            auto w = std::make_unique<TLoginForm>();
            w->setDataModule(*db);
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] {
            auto w = std::make_unique<TSQLSetupFrm>();
            w->setDataModule(*db);
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] {
            auto w = std::make_unique<TAdvSearchForm>();
            w->setDataModule(*db);
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] {
            auto w = std::make_unique<TTopicFrm>();
            w->setDataModule(*db);
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TAboutFrm>()); },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TProgressFrm>()); },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TCataloguesFrm>(db->MyServer)); },
    };
    for (const auto &make : windows) {
        std::unique_ptr<QWidget> window = make();
        expectWithinScreen(*window);
    }
}
