// Toolbar and menu pictures: from the desktop's icon theme when there is one, drawn by the
// program when there is none, and only on the commands that carry a picture.
#include "app/MainFrm.h"
#include "ui/Icons.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Something visible was painted: not every pixel transparent.
bool painted(const QIcon &icon, int side)
{
    // Converting to ARGB32 gives every pixel an alpha value to read, whatever format the pixmap
    // came in; a null icon gives an empty image, so neither loop runs and the answer is false.
    const QImage image = icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// The icon theme as the test found it, put back afterwards.
class Icons : public ::testing::Test
{
protected:
    // SetUp saves the search paths, the theme name and the fallback theme name, and TearDown
    // writes all three back, so a test that changes the theme leaves the next test the theme it
    // found.
    void SetUp() override
    {
        savedPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
        savedFallback = QIcon::fallbackThemeName();
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
        QIcon::setFallbackThemeName(savedFallback);
    }
    // A single search path under that name and "none" as both theme and fallback leave
    // QIcon::fromTheme with no theme to draw from, so the program's own drawings have to appear.
    void withoutAnyTheme()
    {
        QIcon::setThemeSearchPaths({QStringLiteral("/nonexistent-icons")});
        QIcon::setThemeName(QStringLiteral("none"));
        QIcon::setFallbackThemeName(QStringLiteral("none"));
    }
    QStringList savedPaths;
    QString savedTheme;
    QString savedFallback;
};

// The commands of the main menu and the list's menu that carry a picture; every other one has none.
const QStringList kWithPicture = {QStringLiteral("actNewItem"), QStringLiteral("actNewFile"), QStringLiteral("actNewScanner"),
                                  QStringLiteral("actImport"),  QStringLiteral("actOpis"),    QStringLiteral("actSelect"),
                                  QStringLiteral("actHelp"),    QStringLiteral("N2"),         QStringLiteral("N1"),
                                  QStringLiteral("miSelect"),   QStringLiteral("miRemoveFrom"), QStringLiteral("miDelete")};

// Walks the menus depth first and keeps only the items that run something: an entry that opens a
// submenu is replaced by that submenu's items, and separators are dropped. A menu-bar entry whose
// menu holds three items and a separator adds those three.
void collect(const QList<QAction *> &actions, QList<QAction *> &out)
{
    for (QAction *a : actions) {
        if (a->menu())
            collect(a->menu()->actions(), out);
        if (!a->isSeparator() && !a->menu())
            out << a;
    }
}

} // namespace

TEST_F(Icons, WithNoThemeEveryToolbarButtonAndMenuPictureIsDrawnByTheProgram)
{
    withoutAnyTheme();
    TMainFrm window;
    // findChildren searches the whole subtree, so it also returns the toolbar's extension button,
    // which carries no default action and is skipped below.
    const QList<QToolButton *> buttons = window.TopPanel->findChildren<QToolButton *>();
    int toolbar = 0;
    for (QToolButton *b : buttons) {
        if (!b->defaultAction())
            continue; // the toolbar's own extension button
        ++toolbar;
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_TRUE(painted(b->icon(), 24)) << b->objectName().toStdString();
    }
    // Counts only buttons with an action, so exactly three commands may sit on the toolbar.
    EXPECT_EQ(toolbar, 3);

    QList<QAction *> actions;
    collect(window.menuBar()->actions(), actions);
    for (QAction *a : actions) {
        // Checks both ways: a name in kWithPicture must have an icon, and any other name must have
        // none.
        const bool wanted = kWithPicture.contains(a->objectName());
        EXPECT_EQ(!a->icon().isNull(), wanted) << a->objectName().toStdString();
        if (wanted) {
            EXPECT_TRUE(painted(a->icon(), 16)) << a->objectName().toStdString();
        }
    }
    // Without a floor, a menu bar that yielded few or no actions would pass the loop above
    // unchecked.
    EXPECT_GE(actions.size(), 20);
}

TEST_F(Icons, EveryDrawingPaintsAtMenuAndToolbarSizesAndGreysOutWhenDisabled)
{
    // Each drawing must paint at the menu (16), toolbar (24) and large (48) sizes, and its
    // disabled pixmap must differ from the normal one.
    for (const QString &name : ui::drawnIconNames()) {
        const QIcon icon = ui::drawnIcon(name);
        for (int side : {16, 24, 48})
            EXPECT_TRUE(painted(icon, side)) << name.toStdString() << " at " << side;
        EXPECT_NE(icon.pixmap(24, QIcon::Disabled).toImage(), icon.pixmap(24).toImage()) << name.toStdString();
    }
    // An unknown name gives a null icon rather than a blank one.
    EXPECT_TRUE(ui::drawnIcon(QStringLiteral("no-such-icon")).isNull());
}

TEST_F(Icons, AnInstalledThemeIsChosenWhenThePlatformNamesNoneAndItsPicturesAreUsed)
{
    // With the name cleared, chooseIconTheme has to pick a theme itself; when it finds none
    // installed the test is skipped.
    QIcon::setThemeName(QString());
    const QString theme = ui::chooseIconTheme();
    if (theme.isEmpty())
        GTEST_SKIP() << "no icon theme installed";
    EXPECT_TRUE(ui::kIconThemes.contains(theme));
    EXPECT_EQ(QIcon::themeName(), theme);
    TMainFrm window;
    for (const char *name : {"document-new", "document-open", "document-print", "list-add"}) {
        const QIcon fromTheme = QIcon::fromTheme(QLatin1String(name));
        ASSERT_FALSE(fromTheme.isNull()) << name;
        // Comparing 24-pixel images shows that themeIcon hands back the theme's own picture, and
        // the inequality below makes sure this would not also pass if the drawing were used.
        EXPECT_EQ(ui::themeIcon(QLatin1String(name)).pixmap(24).toImage(), fromTheme.pixmap(24).toImage()) << name;
        EXPECT_NE(ui::themeIcon(QLatin1String(name)).pixmap(24).toImage(),
                  ui::drawnIcon(QLatin1String(name)).pixmap(24).toImage())
            << name;
    }
    EXPECT_EQ(window.actNewItem->icon().pixmap(24).toImage(), QIcon::fromTheme(QStringLiteral("document-new")).pixmap(24).toImage());
    // A name the theme holds only as a large picture is drawn instead.
    const QIcon scanner = QIcon::fromTheme(QStringLiteral("scanner"));
    // The drawing is expected only when the theme offers "scanner" at the single size 512x512.
    if (!scanner.isNull() && scanner.availableSizes() == QList<QSize>{QSize(512, 512)}) {
        EXPECT_EQ(window.actNewScanner->icon().pixmap(24).toImage(), ui::drawnIcon(QStringLiteral("scanner")).pixmap(24).toImage());
    }

    // A theme the desktop named is kept.
    QIcon::setThemeName(QStringLiteral("breeze"));
    // Once a theme name is set, chooseIconTheme returns that name unchanged.
    EXPECT_EQ(ui::chooseIconTheme(), QStringLiteral("breeze"));
}
