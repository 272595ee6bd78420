/*
 * Reads and writes the main window's layout in the INI file whose path the data module gives, and
 * carries out the layout commands. readLayout sizes and centres the window, sets column widths,
 * the navigator, the details place, the thumbnail toggle and the font, then has the details panel
 * apply the checked place. writeLayout stores the same keys from the live widgets. m_navWidth is
 * shared by readLayout, showNavigator and writeLayout so a hidden navigator keeps its width. The
 * font size lives in the grid's font: fontSize reads it back, and applyFontSize spreads it to the
 * other widgets and to the card and topic windows once they exist.
 */
#include "app/WindowLayout.h"

#include "app/DetailsPanel.h"
#include "app/DocumentList.h"
#include "app/GridColumns.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "app/ThumbnailMosaic.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "store/DBMod.h"
#include "store/IniFile.h"
#include "store/Layout.h"
#include "ui/ScreenFit.h"

#include <QAction>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>

namespace {

// The one section for every key read and written here.
const QString kCommon = QStringLiteral("COMMON");
constexpr int kMinFont = layout::kMinFontSize;
constexpr int kMaxFont = layout::kMaxFontSize;
constexpr int kNavWidth = 180;

void setPointSize(QWidget *w, int points)
{
    // Null is allowed so applyFontSize can pass findChild results that found nothing.
    if (!w)
        return;
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

} // namespace

// Parented to the form, so it is deleted with the main window and m_form stays valid for its whole
// life.
WindowLayout::WindowLayout(TMainFrm &form) : QObject(&form), m_form(form), m_navWidth(kNavWidth)
{
    setObjectName(QStringLiteral("WindowLayout"));
}

void WindowLayout::readLayout()
{
    TMainFrm &f = m_form;
    IniFile ini(f.db().iniPath());
    // Centred on the screen, and fitted to it: the stored size may come from a larger one.
    QRect wanted(0, 0, ini.readInteger(kCommon, QStringLiteral("Width"), 787),
                 ini.readInteger(kCommon, QStringLiteral("Height"), 570));
    // With no screen known the rectangle stays at the origin and placeOnScreen alone decides where
    // it goes.
    if (const QScreen *s = f.screen())
        wanted.moveCenter(s->availableGeometry().center());
    ui::placeOnScreen(f, wanted);
    GridColumns &columns = f.documentList().columns();
    // Column 0 is neither read nor written; the keys run from Width1 to Width(kCount-1).
    for (int c = 1; c < GridColumns::kCount; ++c)
        columns.setStoredWidth(c, layout::boundColumnWidth(ini.readInteger(
                                      kCommon, QStringLiteral("Width%1").arg(c), GridColumns::kDefaultWidths[size_t(c)])));
    const int storedNavWidth = ini.readInteger(kCommon, QStringLiteral("NavWidth"), kNavWidth);
    // A stored width of zero or less falls back to 180, then boundNavWidth limits it by the
    // window's width as placeOnScreen left it.
    m_navWidth = layout::boundNavWidth(storedNavWidth > 0 ? storedNavWidth : kNavWidth, f.width());
    const bool navVisible = ini.readBool(kCommon, QStringLiteral("NavVisible"), true);
    f.tvNavTree->setVisible(navVisible);
    f.actNavigator->setChecked(navVisible);
    // Codes 2, 1 and 0 mean right, bottom and hidden; any other number leaves all three unchecked,
    // the state chooseDetailsPlace looks for.
    switch (ini.readInteger(kCommon, QStringLiteral("Details"), 1)) {
    case 2:
        f.actRight->setChecked(true);
        break;
    case 1:
        f.actBottom->setChecked(true);
        break;
    case 0:
        f.actHide->setChecked(true);
        break;
    default:
        for (QAction *a : {f.actBottom, f.actRight, f.actHide})
            a->setChecked(false);
    }
    // Runs after the checks so the panel follows the restored choice.
    f.detailsPanel().actRightExecute();
    f.actThumbnails->setChecked(ini.readBool(kCommon, QStringLiteral("Thumbnails"), false));
    // The rest of the window goes to the list, at least 100: a 787-wide window with a 180
    // navigator gives {180, 607}.
    f.Splitter1->setSizes({m_navWidth, std::max(f.width() - m_navWidth, 100)});
    const int fontPoints = layout::boundFontSize(ini.readInteger(kCommon, QStringLiteral("FontSize"), 9));
    applyFontSize(fontPoints);
    // The buttons are disabled at the bounds, as the font commands do after each step.
    f.actFontDown->setEnabled(fontPoints > kMinFont);
    f.actFontUp->setEnabled(fontPoints < kMaxFont);
}

void WindowLayout::writeLayout()
{
    TMainFrm &f = m_form;
    IniFile ini(f.db().iniPath());
    // With no screen the limit passed is an empty size.
    const QSize size = layout::boundWindowSize(f.size(), f.minimumSize(),
                                               f.screen() ? f.screen()->availableGeometry().size() : QSize());
    ini.writeInteger(kCommon, QStringLiteral("Width"), size.width());
    ini.writeInteger(kCommon, QStringLiteral("Height"), size.height());
    const GridColumns &columns = f.documentList().columns();
    for (int c = 1; c < GridColumns::kCount; ++c)
        ini.writeInteger(kCommon, QStringLiteral("Width%1").arg(c), layout::boundColumnWidth(columns.width(c)));
    ini.writeInteger(kCommon, QStringLiteral("NavWidth"),
                     layout::boundNavWidth(f.tvNavTree->isHidden() ? m_navWidth : f.tvNavTree->width(), size.width()));
    ini.writeBool(kCommon, QStringLiteral("NavVisible"), f.actNavigator->isChecked());
    ini.writeBool(kCommon, QStringLiteral("Thumbnails"), f.actThumbnails->isChecked());
    ini.writeInteger(kCommon, QStringLiteral("FontSize"), layout::boundFontSize(fontSize()));
    // With none of the three checked no Details key is written and the file keeps its old value.
    if (f.actRight->isChecked())
        ini.writeInteger(kCommon, QStringLiteral("Details"), 2);
    else if (f.actBottom->isChecked())
        ini.writeInteger(kCommon, QStringLiteral("Details"), 1);
    else if (f.actHide->isChecked())
        ini.writeInteger(kCommon, QStringLiteral("Details"), 0);
}

void WindowLayout::chooseDetailsPlace()
{
    TMainFrm &f = m_form;
    // Any checked place is kept; only the all-unchecked state left by readLayout is filled in.
    if (f.actHide->isChecked() || f.actRight->isChecked() || f.actBottom->isChecked())
        return;
    const QSize s = f.screenSize();
    // For example, 1920 by 1080 gives 1.78 and the side; 1280 by 1024 gives 1.25 and the bottom; a
    // zero height counts as 1.0 and the bottom.
    const double ratio = s.height() > 0 ? double(s.width()) / s.height() : 1.0;
    (ratio > 1.35 ? f.actRight : f.actBottom)->setChecked(true);
    f.detailsPanel().actRightExecute();
}

void WindowLayout::showNavigator(bool on)
{
    QTreeView *tree = m_form.tvNavTree;
    // Repeated calls do nothing, so a second hide cannot overwrite m_navWidth with a hidden tree's
    // width.
    if (on == !tree->isHidden())
        return;
    if (!on) {
        m_navWidth = tree->width(); // the width it comes back with and that is stored
        tree->hide();
        return;
    }
    tree->show();
    const int total = m_form.Splitter1->width();
    // The same split as readLayout: the saved navigator width, and at least 100 for the list.
    m_form.Splitter1->setSizes({m_navWidth, std::max(total - m_navWidth, 100)});
}

int WindowLayout::fontSize() const { return m_form.MainGrid->font().pointSize(); }

void WindowLayout::applyFontSize(int points)
{
    QTableView *grid = m_form.MainGrid;
    setPointSize(grid, points);
    // The row height follows the font: its line height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(grid->font()).height() + 6);
    // The mosaic's cells grow and shrink with its font.
    for (QWidget *w : std::initializer_list<QWidget *>{m_form.tvNavTree, m_form.lvThumbnails, m_form.edAnnotation,
                                                       m_form.edAuthor, m_form.edLocation})
        setPointSize(w, points);
    // The card's pages and the topic chooser's tree, once their windows exist.
    if (Program *program = Program::current()) {
        // Either window may not have been created yet, and there may be no current program at all.
        for (QWidget *owner : std::initializer_list<QWidget *>{program->UnitFrm.get(), program->TopicFrm.get()}) {
            if (!owner)
                continue;
            // Children missing from a window come back null and are skipped by setPointSize.
            setPointSize(owner->findChild<QWidget *>(QStringLiteral("PageControl1")), points);
            setPointSize(owner->findChild<QWidget *>(QStringLiteral("tvTopics")), points);
        }
    }
}

void WindowLayout::actFontUpExecute()
{
    int size = fontSize();
    // At kMaxFont the size stays as it is and is applied again unchanged.
    if (size < kMaxFont)
        ++size;
    m_form.actFontDown->setEnabled(size > kMinFont);
    m_form.actFontUp->setEnabled(size < kMaxFont);
    applyFontSize(size);
}

void WindowLayout::actFontDownExecute()
{
    int size = fontSize();
    // At kMinFont the size stays as it is and is applied again unchanged.
    if (size > kMinFont)
        --size;
    m_form.actFontDown->setEnabled(size > kMinFont);
    m_form.actFontUp->setEnabled(size < kMaxFont);
    applyFontSize(size);
}
