/*
 * Supplies toolbar icons from a table of drawings keyed by icon-theme names, each painted on a 16
 * × 16 grid and scaled by a QIconEngine to whatever size is asked for. chooseIconTheme picks an
 * installed theme when none useful is set. themeIcon decides between the theme's icon and the
 * drawing of the same name. drawings() builds the table once, on first use. The engine looks its
 * name up at paint time, so a name with no drawing paints nothing and reports itself null.
 */
#include "ui/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace ui {

namespace {

// Every drawing is made on a 16 × 16 grid and scaled to the size asked for.
using Drawing = std::function<void(QPainter &)>;

const QColor kOutline(0x55, 0x57, 0x53);
const QColor kPaper(0xfb, 0xfb, 0xf8);
const QColor kFolder(0xe8, 0xb9, 0x4a);
const QColor kFolderDark(0xc1, 0x8f, 0x1f);
const QColor kBlue(0x34, 0x65, 0xa4);
const QColor kGreen(0x4e, 0x9a, 0x06);
const QColor kRed(0xcc, 0x00, 0x00);
const QColor kGrey(0x88, 0x8a, 0x85);

QPen outline(const QColor &c = kOutline, qreal width = 1.0)
{
    // Round joins and caps keep thin strokes from showing sharp corners once scaled up.
    QPen pen(c, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A sheet with a folded top-right corner inside the rectangle.
void page(QPainter &p, const QRectF &r, bool lines = false)
{
    // The fold is 32% of the width: a sheet 10 wide has a corner cut 3.2 on each side.
    const qreal fold = r.width() * 0.32;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(outline());
    p.setBrush(kPaper);
    p.drawPath(sheet);
    // The crease is drawn as the fold's two inner edges, over the already filled sheet.
    p.drawPolyline(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                              QPointF(r.right(), r.top() + fold)}));
    if (lines) {
        p.setPen(outline(kGrey, 0.8));
        // Ruled lines run every 2 units from 1.5 below the fold to more than 1 unit above the
        // bottom. For QRectF(2.5, 1.5, 11, 13) the fold is 3.52, giving four lines, at y 6.52,
        // 8.52, 10.52 and 12.52.
        for (qreal y = r.top() + fold + 1.5; y < r.bottom() - 1; y += 2)
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

void folder(QPainter &p, bool open)
{
    p.setPen(outline(kFolderDark));
    p.setBrush(kFolderDark);
    // The dark back panel, with the tab at its top-left, shows above and behind the front.
    p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(14.5, 5), QPointF(14.5, 13.5),
                             QPointF(1.5, 13.5)}));
    p.setBrush(kFolder);
    // An open folder gets a slanted front that leans right; a closed one gets a flat rectangle.
    if (open)
        p.drawPolygon(QPolygonF({QPointF(3.5, 7), QPointF(15.5, 7), QPointF(14, 13.5), QPointF(1.5, 13.5)}));
    else
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void picture(QPainter &p, const QRectF &r)
{
    p.setPen(outline());
    p.setBrush(QColor(0xa9, 0xcf, 0xef));
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xfc, 0xe9, 0x4f));
    // The sun's radius is 12% of the width, with its centre 28% of the width in from the right and
    // 30% of the height down.
    p.drawEllipse(QPointF(r.right() - r.width() * 0.28, r.top() + r.height() * 0.3), r.width() * 0.12, r.width() * 0.12);
    p.setBrush(kGreen);
    // The hills run from corner to corner along the bottom, with peaks at 40% and 80% of the
    // width.
    p.drawPolygon(QPolygonF({QPointF(r.left() + 0.5, r.bottom() - 0.5), QPointF(r.left() + r.width() * 0.4, r.top() + r.height() * 0.45),
                             QPointF(r.left() + r.width() * 0.65, r.bottom() - r.height() * 0.3),
                             QPointF(r.left() + r.width() * 0.8, r.bottom() - r.height() * 0.45),
                             QPointF(r.right() - 0.5, r.bottom() - 0.5)}));
}

void plus(QPainter &p, const QPointF &c, qreal half, const QColor &colour, qreal width)
{
    p.setPen(outline(colour, width));
    p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
}

void arrow(QPainter &p, bool left, bool bar)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // A left arrow points to x 3 with its base at x 11; a right one points to x 13 with its base
    // at 5. The bar, when drawn, sits beyond the tip, at x 1.5 or at x 13.
    const qreal tip = left ? 3 : 13, back = left ? 11 : 5;
    p.drawPolygon(QPolygonF({QPointF(tip, 8), QPointF(back, 3), QPointF(back, 13)}));
    if (bar)
        p.drawRect(QRectF(left ? 1.5 : 13, 3, 1.5, 10));
}

// sign 0 draws no mark, a negative sign draws a minus, and a positive sign adds the vertical
// stroke that makes a plus.
void magnifier(QPainter &p, int sign)
{
    p.setPen(outline(kOutline, 1.6));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(outline());
    p.setBrush(QColor(0xde, 0xeb, 0xf7));
    p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
    if (sign != 0) {
        p.setPen(outline(kBlue, 1.4));
        p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
        if (sign > 0)
            p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
    }
}

const QHash<QString, Drawing> &drawings()
{
    // A function-local static is built once, on the first call, and C++ makes that first build
    // thread-safe.
    static const QHash<QString, Drawing> all = {
        {QStringLiteral("document-new"),
         [](QPainter &p) {
             page(p, QRectF(2.5, 1.5, 10, 13));
             plus(p, QPointF(12, 11.5), 2.5, kGreen, 1.8);
         }},
        {QStringLiteral("document-open"),
         [](QPainter &p) {
             folder(p, false);
             page(p, QRectF(4.5, 1.5, 7, 8));
             p.setPen(outline(kFolderDark));
             p.setBrush(kFolder);
             p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(15.5, 8), QPointF(14, 13.5), QPointF(1.5, 13.5)}));
         }},
        {QStringLiteral("document-properties"), [](QPainter &p) { page(p, QRectF(2.5, 1.5, 11, 13), true); }},
        {QStringLiteral("document-save"),
         [](QPainter &p) {
             p.setPen(outline(kBlue.darker(140)));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
             p.setBrush(kPaper);
             p.drawRect(QRectF(4, 1.5, 8, 5));
             p.setBrush(QColor(0xd3, 0xd7, 0xcf));
             p.drawRect(QRectF(4, 9.5, 8, 5));
         }},
        {QStringLiteral("document-print"),
         [](QPainter &p) {
             page(p, QRectF(4.5, 1.5, 7, 6));
             p.setPen(outline());
             p.setBrush(QColor(0xba, 0xbd, 0xb6));
             p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
             p.setBrush(kPaper);
             p.drawRect(QRectF(4.5, 10.5, 7, 4));
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawEllipse(QPointF(12.5, 8.5), 0.8, 0.8);
         }},
        {QStringLiteral("edit-copy"),
         [](QPainter &p) {
             page(p, QRectF(1.5, 1.5, 8, 10));
             page(p, QRectF(6.5, 4.5, 8, 10), true);
         }},
        {QStringLiteral("edit-delete"),
         [](QPainter &p) {
             p.setPen(outline(kRed, 2.4));
             p.drawLine(QPointF(4, 4), QPointF(12, 12));
             p.drawLine(QPointF(12, 4), QPointF(4, 12));
         }},
        {QStringLiteral("edit-find"), [](QPainter &p) { magnifier(p, 0); }},
        {QStringLiteral("folder-open"), [](QPainter &p) { folder(p, true); }},
        {QStringLiteral("folder-documents"),
         [](QPainter &p) {
             folder(p, false);
             page(p, QRectF(5.5, 4.5, 5, 6));
             p.setPen(outline(kFolderDark));
             p.setBrush(kFolder);
             p.drawRect(QRectF(1.5, 9, 13, 4.5));
         }},
        {QStringLiteral("folder-pictures"),
         [](QPainter &p) {
             folder(p, false);
             picture(p, QRectF(5, 8, 6, 4.5));
         }},
        {QStringLiteral("image-x-generic"), [](QPainter &p) { picture(p, QRectF(1.5, 2.5, 13, 11)); }},
        {QStringLiteral("scanner"),
         [](QPainter &p) {
             p.setPen(outline());
             p.setBrush(QColor(0xd3, 0xd7, 0xcf));
             p.drawRoundedRect(QRectF(1.5, 7.5, 13, 6), 1.5, 1.5);
             p.setBrush(QColor(0x88, 0x8a, 0x85));
             p.drawPolygon(QPolygonF({QPointF(2, 7.5), QPointF(4, 3.5), QPointF(15, 3.5), QPointF(14.5, 7.5)}));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0x8a, 0xe2, 0x34));
             p.drawRect(QRectF(3, 9.5, 10, 1.2));
         }},
        {QStringLiteral("text-html"),
         [](QPainter &p) {
             page(p, QRectF(2.5, 1.5, 11, 13));
             p.setPen(outline(QColor(0xce, 0x5c, 0x00), 1.3));
             p.drawPolyline(QPolygonF({QPointF(7, 7), QPointF(4.5, 9.5), QPointF(7, 12)}));
             p.drawPolyline(QPolygonF({QPointF(9, 7), QPointF(11.5, 9.5), QPointF(9, 12)}));
         }},
        {QStringLiteral("applications-internet"),
         [](QPainter &p) {
             p.setPen(outline(kBlue.darker(130)));
             p.setBrush(QColor(0x72, 0x9f, 0xcf));
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(8, 8), 2.8, 6.5);
             p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
             p.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
         }},
        {QStringLiteral("help-contents"),
         [](QPainter &p) {
             p.setPen(outline(kBlue.darker(130)));
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             p.setPen(outline(Qt::white, 1.8));
             QPainterPath q;
             q.moveTo(5.7, 6.2);
             q.cubicTo(5.7, 3.2, 10.6, 3.4, 10.3, 6.2);
             q.cubicTo(10.1, 7.8, 8, 7.8, 8, 9.6);
             p.setBrush(Qt::NoBrush);
             p.drawPath(q);
             p.setPen(Qt::NoPen);
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(8, 12), 1, 1);
         }},
        {QStringLiteral("list-add"), [](QPainter &p) { plus(p, QPointF(8, 8), 5.5, kGreen, 2.6); }},
        {QStringLiteral("list-remove"),
         [](QPainter &p) {
             p.setPen(outline(kRed, 2.6));
             p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
         }},
        {QStringLiteral("go-first"), [](QPainter &p) { arrow(p, true, true); }},
        {QStringLiteral("go-previous"), [](QPainter &p) { arrow(p, true, false); }},
        {QStringLiteral("go-next"), [](QPainter &p) { arrow(p, false, false); }},
        {QStringLiteral("go-last"), [](QPainter &p) { arrow(p, false, true); }},
        {QStringLiteral("media-playback-start"),
         [](QPainter &p) {
             p.setPen(outline(kGreen.darker(130)));
             p.setBrush(kGreen);
             p.drawPolygon(QPolygonF({QPointF(4, 2.5), QPointF(13.5, 8), QPointF(4, 13.5)}));
         }},
        {QStringLiteral("zoom-in"), [](QPainter &p) { magnifier(p, 1); }},
        {QStringLiteral("zoom-out"), [](QPainter &p) { magnifier(p, -1); }},
        {QStringLiteral("zoom-fit-best"),
         [](QPainter &p) {
             p.setPen(outline());
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(1.5, 1.5, 13, 13));
             picture(p, QRectF(4.5, 4.5, 7, 7));
         }},
        {QStringLiteral("view-fullscreen"),
         [](QPainter &p) {
             p.setPen(outline(kOutline, 1.5));
             // Each tuple is a corner and the directions its two arms point in; each arm is 4
             // units long.
             for (const auto &[x, y, dx, dy] : {std::tuple{2.0, 2.0, 1, 1}, {14.0, 2.0, -1, 1}, {2.0, 14.0, 1, -1}, {14.0, 14.0, -1, -1}})
                 p.drawPolyline(QPolygonF({QPointF(x + dx * 4, y), QPointF(x, y), QPointF(x, y + dy * 4)}));
         }},
    };
    return all;
}

class DrawnIconEngine final : public QIconEngine
{
public:
    explicit DrawnIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // A name with no drawing paints nothing.
        const auto it = drawings().constFind(m_name);
        if (it == drawings().constEnd())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        // The 16-unit grid is mapped onto rect: a 32 × 32 rect gives a scale of 2, and a 24 × 16
        // rect stretches x by 1.5.
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        // A disabled icon is painted at 35% opacity; every other mode, and every state, looks the
        // same.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        (*it)(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // The transparent fill leaves unpainted parts of the drawing clear.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The copy shares only the name, since all the drawing state lives in the static table.
    QIconEngine *clone() const override { return new DrawnIconEngine(m_name); }
    QString key() const override { return QStringLiteral("talvira-drawn"); }
    QString iconName() override { return m_name; }
    bool isNull() override { return !drawings().contains(m_name); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // A fixed list of sizes; paint scales to any rect, so other sizes draw just as well.
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

private:
    QString m_name;
};

} // namespace

QString chooseIconTheme()
{
    const QString current = QIcon::themeName();
    // A theme that is already set is kept, unless it is empty or only hicolor.
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return current;
    // Some platforms (offscreen) search only Qt's resources: add the XDG icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    // The existing XDG "icons" folders and ~/.icons are added once each, after the search paths
    // already set.
    QStringList xdg = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                QStandardPaths::LocateDirectory);
    xdg << QDir::homePath() + QStringLiteral("/.icons");
    for (const QString &dir : std::as_const(xdg))
        if (!paths.contains(dir) && QFileInfo(dir).isDir())
            paths << dir;
    QIcon::setThemeSearchPaths(paths);
    // The first name in kIconThemes that has an index.theme under any search path is set and
    // returned, tried in the order of kIconThemes. If none is found, the theme stays as it was,
    // but the widened search paths remain.
    for (const QString &theme : kIconThemes)
        for (const QString &path : paths)
            if (QFileInfo::exists(path + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(theme);
                return theme;
            }
    return current;
}

QIcon drawnIcon(const QString &name)
{
    // An unknown name gives a null QIcon rather than an engine that would paint nothing.
    if (!drawings().contains(name))
        return {};
    return QIcon(new DrawnIconEngine(name));
}

QStringList drawnIconNames()
{
    QStringList names = drawings().keys();
    // Sorted, because QHash iterates in no fixed order.
    names.sort();
    return names;
}

QIcon themeIcon(const QString &name)
{
    // A theme may hold a name only as a large device picture (Adwaita's scanner is 512 pixels
    // and nothing smaller); scaled to a toolbar it is a blur, so the drawing serves instead.
    const QIcon theme = QIcon::fromTheme(name);
    const QList<QSize> sizes = theme.availableSizes();
    // The theme fits when any of its sizes is at most 64 wide; an icon offered only at 512 does
    // not.
    const bool fitsToolbars = std::any_of(sizes.begin(), sizes.end(), [](const QSize &s) { return s.width() <= 64; });
    const QIcon drawn = drawnIcon(name);
    // A theme icon that is too large is still used when no drawing of that name exists. When the
    // theme has no such icon, the drawing is returned, which may itself be null.
    if (fitsToolbars || (!theme.isNull() && drawn.isNull()))
        return theme;
    return drawn;
}

} // namespace ui
