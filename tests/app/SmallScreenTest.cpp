// Every window on a small office screen with enlarged text: 1024 × 768 pixels at 144 dpi, where
// the program has 683 × 512 of its own units. The ctest entry app_small_screen runs these tests
// on the offscreen platform with that screen (tests/support/screen-1024x768-144dpi.json); on any
// other screen they are skipped.
#include "ScriptedDialogs.h"
#include "TestEnv.h"
#include "VirtualScanner.h"

#include "admin/forms/CataloguesFrm.h"
#include "admin/forms/LoginForm.h"
#include "admin/forms/SQLSetupFrm.h"
#include "admin/forms/SetupForm.h"
#include "app/AboutFrm.h"
#include "app/AdvSearchForm.h"
#include "app/MainFrm.h"
#include "card/forms/PageControl.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "intake/forms/ImportForm.h"
#include "intake/forms/ScanFrm.h"
#include "publish/forms/GalleryForm.h"
#include "publish/forms/SelectionForm.h"
#include "images/ImageStore.h"
#include "store/DBMod.h"
#include "ui/FileChooser.h"
#include "ui/Help.h"
#include "ui/ProgressFrm.h"
#include "ui/Shared.h"
#include "viewer/forms/PreviewFrm.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Fixture for the three tests. SetUp skips the test unless the primary screen is the small one;
// the helpers measure each window against that screen.
class SmallScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen = QGuiApplication::primaryScreen();
        // geometry() is in the program's units, so multiplying by the ratio gives device pixels.
        // QSize rounds each side, so 512 units at 1.5 give exactly 768.
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        // 1024 pixels at a ratio of 1.5 are 683 units, which give 1025 pixels back.
        if (qAbs(pixels.width() - 1024) > 1 || pixels.height() != 768 || screen->devicePixelRatio() < 1.49)
            GTEST_SKIP() << "not the small screen (" << pixels.width() << "×" << pixels.height() << " at "
                         << screen->logicalDotsPerInch() << " dpi, ratio " << screen->devicePixelRatio()
                         << "): run through the ctest entry app_small_screen";
        // Reached only when the screen matched, since GTEST_SKIP returns from SetUp, so a skipped
        // test creates no database.
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("small")));
    }

    // Focuses each field of the window's page in turn, as Tab and the letters do, and names those
    // that are then not wholly in sight: cut by the window or a parent that clips them (a scroll
    // area's viewport included), or squeezed below their least size. A field larger than what
    // shows it must fill that view.
    static QStringList fieldsOutOfSight(QWidget &window)
    {
        // Each entry describes one field: its class, object name, placed size and position, the
        // size left in sight and the least size, so a failure shows how much was cut.
        QStringList out;
        for (QWidget *field : window.findChildren<QWidget *>()) {
            // Skips fields the window does not show, disabled ones, ones Tab never stops at, and
            // ones whose focus goes to a proxy. It also skips a scroll area's own children, such
            // as its viewport.
            if (!field->isVisibleTo(&window) || !field->isEnabled() || !(field->focusPolicy() & Qt::TabFocus)
                || field->focusProxy() || qobject_cast<QAbstractScrollArea *>(field->parentWidget()))
                continue;
            // Focus is given as Tab gives it, and events are processed before any geometry is
            // read, so whatever the focus change moves or scrolls is already in place.
            field->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QRect placed(field->mapTo(&window, QPoint()), field->size());
            QRect shown = placed;
            // Cuts the field's rectangle by every ancestor up to the window, all in window
            // coordinates. The window itself is taken at the origin instead of being mapped to
            // itself.
            for (QWidget *p = field->parentWidget(); p; p = p->parentWidget()) {
                shown &= QRect(p == &window ? QPoint() : p->mapTo(&window, QPoint()), p->size());
                if (p == &window)
                    break;
            }
            // The view is the window unless some ancestor is a scroll area's viewport. The loop
            // walks outward and keeps overwriting, so the outermost such viewport wins.
            QRect view = window.rect();
            for (QWidget *p = field->parentWidget(); p && p != &window; p = p->parentWidget())
                if (auto *area = qobject_cast<QAbstractScrollArea *>(p->parentWidget()); area && p == area->viewport())
                    view = QRect(p->mapTo(&window, QPoint()), p->size());
            // A side counts as seen if none of it was cut, or if what remains fills the view. A
            // field 900 wide shown 600 wide in a 600-wide viewport passes; shown 500 wide, it
            // fails.
            const bool widthSeen = shown.width() == placed.width() || shown.width() >= view.width();
            const bool heightSeen = shown.height() == placed.height() || shown.height() >= view.height();
            const QSize hint = field->minimumSizeHint();
            // An explicit minimum wins over the hint, each side separately. A minimum of 0 counts
            // as unset and falls back to minimumSizeHint.
            const QSize least(field->minimumWidth() ? field->minimumWidth() : hint.width(),
                              field->minimumHeight() ? field->minimumHeight() : hint.height());
            const bool whole = field->width() >= least.width() && field->height() >= least.height();
            // A field is reported if either side is cut short, or if it is smaller than its least
            // size even when fully in sight.
            if (!widthSeen || !heightSeen || !whole)
                out << QStringLiteral("%1 %2 (%3×%4 at %5,%6, in sight %7×%8, least %9×%10)")
                           .arg(QString::fromLatin1(field->metaObject()->className()), field->objectName())
                           .arg(placed.width())
                           .arg(placed.height())
                           .arg(placed.x())
                           .arg(placed.y())
                           .arg(shown.width())
                           .arg(shown.height())
                           .arg(least.width())
                           .arg(least.height());
        }
        return out;
    }

    // Shows the window as the program does and checks that all of it, frame included, lies on
    // the screen, and that its content fits the size it was given.
    void expectWithinScreen(QWidget &window)
    {
        // Events are processed after show so the window's placement and frame are settled before
        // frameGeometry is read.
        window.show();
        QApplication::processEvents();
        const QString name = window.objectName();
        // availableGeometry leaves out space the platform reserves, so a window overlapping that
        // space fails even if it fits the whole screen.
        const QRect available = screen->availableGeometry();
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << name.toStdString() << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "×"
            << frame.height() << " on " << available.width() << "×" << available.height();
        // Only windows with a layout get the content check. totalMinimumSize includes the layout's
        // margins, so it is compared directly with the window's size.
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
    // Factories rather than windows, so each window is built, measured and destroyed before the
    // next is made. The lambdas capture the fixture to reach db.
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
            // The help window is given a page to show, so it is measured with content in it.
            w->showPage(helpPagePath(QStringLiteral(TALVIRA_SOURCE_DIR "/"), 1010));
            return std::unique_ptr<QWidget>(std::move(w));
        },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TSelectionForm>(db.get())); },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TImportForm>(nullptr, db.get())); },
        [&] {
            // The file chooser gets the program folder through a callback that reads db when it is
            // called, not when the chooser is built.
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
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TProgressFrm>(QString())); },
        [&] { return std::unique_ptr<QWidget>(std::make_unique<TCataloguesFrm>(db->MyServer, QString())); },
    };
    for (const auto &make : windows) {
        // The unique_ptr ends with the iteration, so each window is deleted before the next
        // factory runs.
        std::unique_ptr<QWidget> window = make();
        expectWithinScreen(*window);
    }
}

TEST_F(SmallScreen, EveryFieldOfTheCardSettingsWizardImportAndScanningCanBeSeenWhenFocused)
{
    const auto check = [&](QWidget &window, const QString &page) {
        const QStringList hidden = fieldsOutOfSight(window);
        EXPECT_TRUE(hidden.isEmpty()) << window.objectName().toStdString() << " " << page.toStdString() << ":\n"
                                      << hidden.join(QLatin1Char('\n')).toStdString();
    };
    {
        TUnitFrm card;
        card.setDataModule(*db);
        card.show();
        // Geometry is read only after the window is exposed; if it never is, the test stops here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        // Every page of the card's page control is made current and checked in turn, with the page
        // number naming it in any failure.
        for (int i = 0; i < card.PageControl1->count(); ++i) {
            card.PageControl1->setCurrentIndex(i);
            QApplication::processEvents();
            check(card, QString::number(i));
        }
    }
    {
        TSetupForm setup;
        setup.setDataModule(*db);
        setup.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
        check(setup, {});
    }
    {
        TGalleryForm wizard;
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        // A folder is filled in before Next is pressed. The three pages are checked in order, and
        // Next is clicked only after the first two.
        wizard.edFolder->setText(QStringLiteral("/tmp/talvira-small-screen"));
        for (int page = 0; page < 3; ++page) {
            check(wizard, QString::number(page));
            if (page < 2)
                QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        }
    }
    {
        TImportForm import(nullptr, db.get());
        import.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&import));
        check(import, {});
    }
    {
        // Static, so it is built once for the whole test program and stays alive after this block
        // ends.
        static VirtualScannerConfig sane; // before the first use of SANE: the virtual scanner alone
        TScanFrm scan;
        scan.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scan));
        check(scan, {});
    }
}
