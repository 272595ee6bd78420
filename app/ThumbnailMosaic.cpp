/*
 * Shows the document list as a wrapping grid of equal cells over the grid's own model. MosaicModel
 * narrows that model to one column with id, shelf mark and title roles, and it maps selections so
 * a chosen cell is a whole grid row. linkSelection mirrors the selection and current row both
 * ways. Scrolling, resizing, showing and model changes start a zero-delay timer, whose
 * requestPictures asks the loader for ids near the view that are not fresh in the cache. Loaded
 * pictures enter the cache and repaint the viewport. A generation counter, raised on a new reading
 * or a larger box, makes kept pictures stale while they still show.
 */
#include "app/ThumbnailMosaic.h"

#include "images/Thumbnail.h"
#include "publish/Reports.h"
#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "ui/ErrorDisplay.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <functional>

namespace mosaic {

CellLayout cellLayout(int lineHeight)
{
    // Example: a line height of 16 gives a box 128 by 96 and a cell 136 by 140 (96 + 2·16 + 3·4).
    // A height of 10 gives 80, which is raised to the 96 minimum, so the box is 96 by 72.
    const int boxWidth = std::clamp(lineHeight * 8, kMinBoxWidth, kMaxBoxWidth);
    const QSize box(boxWidth, boxWidth * 3 / 4); // a landscape thumbnail fills it; an upright one its height
    return {box, QSize(box.width() + 2 * kPadding, box.height() + 2 * lineHeight + 3 * kPadding)};
}

} // namespace mosaic

// ---------------------------------------------------------------- the rows

MosaicModel::MosaicModel(store::DatasetModel &source, QObject *parent) : QIdentityProxyModel(parent), m_source(source)
{
    setSourceModel(&source);
}

QVariant MosaicModel::data(const QModelIndex &index, int role) const
{
    // Only the three custom roles and the accessible text are built here; every other role,
    // display included, is the source's own answer.
    if (role != IdRole && role != ShelfMarkRole && role != TitleRole && role != Qt::AccessibleTextRole)
        return QIdentityProxyModel::data(index, role);
    const store::Dataset &docs = m_source.dataset();
    // Rows past the dataset's record count, and every row of a closed dataset, give an empty
    // value.
    if (!index.isValid() || !docs.isOpen() || index.row() >= docs.recordCount())
        return {};
    // Looks the column up by name at each call; a missing column gives a null value rather than
    // failing.
    const auto value = [&](const char *field) {
        const int column = docs.columnIndex(QLatin1String(field));
        return column < 0 ? QVariant() : docs.valueAt(index.row(), column);
    };
    try {
        if (role == IdRole)
            return value("id");
        // IdRole has already returned, so the shelf mark is built only for the text roles.
        const QString shelfMark = publish::shelfMarkText(value("fnum").toString(), value("onum").toString(),
                                                         value("dnum").toString(), value("list"));
        if (role == ShelfMarkRole)
            return shelfMark;
        const QString title = value("caption").toString();
        if (role == TitleRole)
            return title;
        // Accessible text: the shelf mark alone when the title is empty, otherwise both joined by
        // a space.
        return title.isEmpty() ? shelfMark : shelfMark + QStringLiteral(" ") + title;
    } catch (const std::exception &e) {
        // A row that cannot be read now (the connection is gone) shows empty; painting goes on.
        qWarning("%s", e.what());
        return {};
    }
}

// One column at the root and none under any index: the list has no children.
int MosaicModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 1; }

QModelIndex MosaicModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 of a row within rowCount has an index, so the view never reaches the source's
    // other columns through this proxy.
    return !parent.isValid() && column == 0 && row >= 0 && row < rowCount() ? createIndex(row, 0) : QModelIndex();
}

QModelIndex MosaicModel::mapFromSource(const QModelIndex &source) const
{
    // Every source column maps to the row's single cell.
    return source.isValid() ? createIndex(source.row(), 0) : QModelIndex();
}

QModelIndex MosaicModel::mapToSource(const QModelIndex &proxy) const
{
    // Maps to column 0 of the source row; linkSelection picks the grid's column itself when it
    // moves the current row.
    return proxy.isValid() ? m_source.index(proxy.row(), 0) : QModelIndex();
}

QItemSelection MosaicModel::mapSelectionFromSource(const QItemSelection &selection) const
{
    QItemSelection rows;
    for (const QItemSelectionRange &range : selection)
        if (range.isValid())
            rows.append(QItemSelectionRange(index(range.top(), 0), index(range.bottom(), 0)));
    return rows;
}

QItemSelection MosaicModel::mapSelectionToSource(const QItemSelection &selection) const
{
    // Each mosaic range widens to every source column, so choosing a cell chooses the whole grid
    // row.
    const int last = m_source.columnCount() - 1;
    QItemSelection rows;
    for (const QItemSelectionRange &range : selection)
        if (range.isValid())
            rows.append(QItemSelectionRange(m_source.index(range.top(), 0), m_source.index(range.bottom(), last)));
    return rows;
}

// ---------------------------------------------------------------- the cells

namespace {

class CellDelegate final : public QStyledItemDelegate
{
public:
    explicit CellDelegate(ThumbnailMosaic &mosaic) : QStyledItemDelegate(&mosaic), m_mosaic(mosaic) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The same size for every index, as setUniformItemSizes expects; it follows the view's
        // font, not the option's.
        return mosaic::cellLayout(m_mosaic.fontMetrics().height()).cell;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QPalette &palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        // A one-pixel inset leaves a gap between neighbouring highlights.
        const QRect cell = option.rect.adjusted(1, 1, -1, -1);
        if (selected)
            painter->fillRect(cell, palette.brush(option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
                                                  QPalette::Highlight));
        const QSize boxSize = m_mosaic.boxSize();
        // Centred across the cell; with the inset, the box top sits kPadding below the cell's
        // outer top.
        const QRect box(cell.left() + (cell.width() - boxSize.width()) / 2, cell.top() + mosaic::kPadding - 1,
                        boxSize.width(), boxSize.height());
        const images::ThumbnailCache::Entry *entry = m_mosaic.pictureOf(index.data(MosaicModel::IdRole).toLongLong());
        if (entry && !entry->picture.isNull()) {
            // Kept from a smaller box (the font grew) it is fitted all the same until the new one comes.
            const QSize size = images::previewSize(entry->picture.size(), box.size());
            const QRect target(box.left() + (box.width() - size.width()) / 2,
                               box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
            painter->drawImage(target, entry->picture);
        } else {
            // The quiet placeholder: a faint frame, dashed when the document has no picture at all.
            QPen pen(palette.color(QPalette::Mid));
            // No entry yet means not loaded: a solid frame filled with AlternateBase instead.
            if (entry)
                pen.setStyle(Qt::DashLine);
            painter->setPen(pen);
            painter->setBrush(entry ? Qt::NoBrush : palette.brush(QPalette::AlternateBase));
            painter->drawRect(box.adjusted(8, 6, -9, -7));
        }
        const QFontMetrics metrics(option.font);
        painter->setFont(option.font);
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // Text starts kPadding under the box, inset 2 pixels on each side, one font line per role.
        QRect line(cell.left() + 2, box.bottom() + mosaic::kPadding, cell.width() - 4, metrics.height());
        // A shelf mark too long for the cell keeps its fond and its sheet; a title, its start.
        for (const auto &[role, elide] : {std::pair{int(MosaicModel::ShelfMarkRole), Qt::ElideMiddle},
                                          std::pair{int(MosaicModel::TitleRole), Qt::ElideRight}}) {
            painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                              metrics.elidedText(index.data(role).toString(), elide, line.width()));
            line.translate(0, metrics.height());
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies the common style fields (state, palette, direction) from the item option
            // before its own rect and colour are set.
            focus.QStyleOption::operator=(option);
            focus.rect = cell;
            focus.backgroundColor = palette.color(selected ? QPalette::Highlight : QPalette::Base);
            m_mosaic.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, &m_mosaic);
        }
    }

private:
    ThumbnailMosaic &m_mosaic;
};

} // namespace

// ---------------------------------------------------------------- the view

ThumbnailMosaic::ThumbnailMosaic(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("lvThumbnails"));
    setAccessibleName(QStringLiteral("Миниатюры"));
    // Cells flow left to right in lines, each cell the same size: the view places a million of
    // them by arithmetic, never by measuring each one.
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // Placed a slice at a time between other events: a million rows never hold the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The delegate is parented to the view and reads its font and box size.
    setItemDelegate(new CellDelegate(*this));
    // m_layout starts with invalid sizes, so this first call never returns early and sets the grid
    // size.
    applyCellLayout();

    // A zero-interval single shot folds all triggers of one event-loop pass into one
    // requestPictures call.
    m_requestTimer.setSingleShot(true);
    m_requestTimer.setInterval(0);
    connect(&m_requestTimer, &QTimer::timeout, this, guarded([this] { requestPictures(); }));
    connect(&m_loader, &images::ThumbnailLoader::loaded, this, &ThumbnailMosaic::pictureLoaded);
}

ThumbnailMosaic::~ThumbnailMosaic() = default;

void ThumbnailMosaic::connectDataModule(TDBMod &db, store::DatasetModel &gridModel, QItemSelectionModel &gridSelection)
{
    m_db = &db;
    m_gridModel = &gridModel;
    // The proxy is owned by the view; the grid's model stays its source.
    m_model = new MosaicModel(gridModel, this);
    setModel(m_model);
    setModelColumn(0);
    linkSelection(gridSelection);
    // A reset is a new reading of the list: renew raises the generation and may drop the cache.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { renew(); });
    // Moves, inserts and removals only change which ids are in view.
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] { scheduleRequest(); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { scheduleRequest(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleRequest(); });
    // A thumbnail replaced by the card, a scan or an import: the current document's picture is
    // read again. Its photos row was written, or the thumbnail re-read for it differs from the one shown.
    for (const auto signal : {&store::Dataset::rowChanged, &store::Dataset::rowInserted, &store::Dataset::rowRemoved})
        connect(&db.myPhotos, signal, this, [this] {
            // Only the current document is marked; other documents' pictures stay fresh.
            m_cache.markStale(currentDocumentId());
            scheduleRequest();
        });
    connect(&db.MyThumbs, &store::Dataset::rowsReset, this, guarded([this] { checkCurrentThumbnail(); }));
}

void ThumbnailMosaic::linkSelection(QItemSelectionModel &grid)
{
    QItemSelectionModel &mine = *selectionModel();
    // Stops the echo: each side's change sets the other, whose own signal would set the first
    // again. The scope guard clears the flag even if follow throws.
    const auto once = [this](const std::function<void()> &follow) {
        if (m_linking)
            return;
        m_linking = true;
        const auto done = qScopeGuard([this] { m_linking = false; });
        follow();
    };
    connect(&grid, &QItemSelectionModel::selectionChanged, this,
            [this, &mine, once](const QItemSelection &chosen, const QItemSelection &dropped) {
                once([&] {
                    // Dropped rows are deselected first, then chosen ones selected, each mapped to
                    // column 0.
                    mine.select(m_model->mapSelectionFromSource(dropped), QItemSelectionModel::Deselect);
                    mine.select(m_model->mapSelectionFromSource(chosen), QItemSelectionModel::Select);
                });
            });
    connect(&grid, &QItemSelectionModel::currentChanged, this, [this, &mine, once](const QModelIndex &current) {
        // NoUpdate moves the current cell without touching the selection.
        once([&] { mine.setCurrentIndex(m_model->mapFromSource(current).siblingAtColumn(0), QItemSelectionModel::NoUpdate); });
    });
    connect(&mine, &QItemSelectionModel::selectionChanged, this,
            [this, &grid, once](const QItemSelection &chosen, const QItemSelection &dropped) {
                once([&] {
                    grid.select(m_model->mapSelectionToSource(dropped), QItemSelectionModel::Deselect);
                    grid.select(m_model->mapSelectionToSource(chosen), QItemSelectionModel::Select);
                });
            });
    connect(&mine, &QItemSelectionModel::currentChanged, this, [this, &grid, once](const QModelIndex &current) {
        once([&] {
            const QModelIndex source = m_model->mapToSource(current);
            // Keeps the grid's current column, or column 0 when it has none, so the grid's cursor
            // does not move sideways.
            grid.setCurrentIndex(source.siblingAtColumn(std::max(grid.currentIndex().column(), 0)),
                                 QItemSelectionModel::NoUpdate);
        });
    });
    // Starts from the grid's present state, since the signals carry only later changes.
    mine.select(m_model->mapSelectionFromSource(grid.selection()), QItemSelectionModel::ClearAndSelect);
    if (grid.currentIndex().isValid())
        mine.setCurrentIndex(m_model->mapFromSource(grid.currentIndex()).siblingAtColumn(0), QItemSelectionModel::NoUpdate);
}

// ---------------------------------------------------------------- cells and pictures

void ThumbnailMosaic::applyCellLayout()
{
    const mosaic::CellLayout layout = mosaic::cellLayout(fontMetrics().height());
    // A font change that keeps the same line height costs nothing.
    if (layout.cell == m_layout.cell && layout.box == m_layout.box)
        return;
    // A smaller box keeps the pictures; paint scales them down to fit.
    const bool larger = layout.box.width() > m_layout.box.width();
    m_layout = layout;
    setGridSize(layout.cell);
    // Pictures decoded for a smaller box would show blurred: they are read again at the new size.
    if (larger)
        ++m_generation;
    scheduleRequest();
}

const images::ThumbnailCache::Entry *ThumbnailMosaic::pictureOf(qint64 id) { return m_cache.find(id); }

bool ThumbnailMosaic::isFresh(qint64 id) { return m_cache.isFresh(id, m_generation); }

qint64 ThumbnailMosaic::idOfRow(int row) const
{
    // 0 when there is no model or no such row; requestPictures skips id 0.
    return m_model ? m_model->index(row, 0).data(MosaicModel::IdRole).toLongLong() : 0;
}

qint64 ThumbnailMosaic::currentDocumentId() const
{
    // 0 stands for no document: no data module, or a closed or empty list.
    if (!m_db || !m_db->myDocs.isOpen() || m_db->myDocs.isEmpty())
        return 0;
    return m_db->myDocs.value(QStringLiteral("id")).toLongLong();
}

void ThumbnailMosaic::checkCurrentThumbnail()
{
    const qint64 id = currentDocumentId();
    const images::ThumbnailCache::Entry *entry = id ? m_cache.find(id) : nullptr;
    // Nothing to check for a document whose picture was never loaded.
    if (!entry)
        return;
    const store::Dataset &thumbs = m_db->MyThumbs;
    // Only when the re-read set belongs to this document (it follows the list's current row).
    if (!thumbs.isOpen() || (!thumbs.isEmpty() && thumbs.value(QStringLiteral("doc_id")).toLongLong() != id))
        return;
    // An empty set is read as no thumbnail, so a picture deleted elsewhere also changes the key.
    const QByteArray bytes = thumbs.isEmpty() ? QByteArray() : thumbs.value(QStringLiteral("thumb")).toByteArray();
    // Only keys are compared; a differing key drops freshness so the next request reads the
    // picture again.
    if (images::thumbnailKey(bytes) != entry->sourceKey) {
        m_cache.markStale(id);
        scheduleRequest();
    }
}

std::pair<int, int> ThumbnailMosaic::rowsInView() const
{
    const int rows = m_model ? m_model->rowCount() : 0;
    const QSize step = gridSize();
    if (rows == 0 || !step.isValid() || step.isEmpty())
        return {-1, -1};
    const int perLine = std::max(1, viewport()->width() / step.width());
    const qint64 firstLine = std::max(0, verticalOffset()) / step.height();
    // The rounding up plus one line covers partly shown lines at both edges when scrolled by
    // pixels.
    const qint64 lines = (viewport()->height() + step.height() - 1) / step.height() + 1;
    const qint64 first = std::min<qint64>(firstLine * perLine, rows - 1);
    const qint64 last = std::min<qint64>((firstLine + lines) * perLine - 1, rows - 1);
    return {int(first), int(last)};
}

bool ThumbnailMosaic::viewLoaded()
{
    const auto [first, last] = rowsInView();
    // With (-1, -1) the loop never runs and the view counts as loaded.
    for (int row = first; row >= 0 && row <= last; ++row)
        if (!isFresh(idOfRow(row)))
            return false;
    return true;
}

void ThumbnailMosaic::scheduleRequest()
{
    // Hidden, the mosaic asks for nothing; showEvent schedules again.
    if (isVisible() && !m_requestTimer.isActive())
        m_requestTimer.start();
}

void ThumbnailMosaic::requestPictures()
{
    if (!m_db || !isVisible())
        return;
    const auto [first, last] = rowsInView();
    QList<qint64> wanted;
    const auto add = [&](int from, int to) {
        // Ranges are clamped to the rows, so the screen above row 0 or below the last row adds
        // nothing.
        for (int row = std::max(from, 0); row <= to && row < m_model->rowCount(); ++row)
            if (const qint64 id = idOfRow(row); id && !m_cache.isFresh(id, m_generation))
                wanted << id;
    };
    if (first >= 0) {
        // The cells in view first, then a screen below, then a screen above.
        const int screen = last - first + 1;
        add(first, last);
        add(last + 1, last + screen);
        // Example: with rows 10–34 in view, 35–59 come below, and -15–9, clamped to 0–9, come
        // above.
        add(first - screen, first - 1);
    }
    // The whole list goes at once with the current box and generation; the generation comes back
    // with each picture.
    m_loader.want(wanted, m_db->MyServer.params(), m_layout.box, m_generation);
}

void ThumbnailMosaic::pictureLoaded(qint64 id, const QImage &picture, quint64 sourceKey, quint64 generation)
{
    // Stored under the generation it was requested with, so a picture asked for before a later
    // renew stays stale.
    m_cache.insert(id, {picture, sourceKey, generation});
    // The whole viewport repaints, since the picture's row is not looked up.
    viewport()->update();
}

void ThumbnailMosaic::renew()
{
    if (m_db && m_db->MyServer.params().database != m_database) {
        // Another catalogue: its ids are other documents.
        m_database = m_db->MyServer.params().database;
        // Cleared only here; within one catalogue old pictures show until replaced.
        m_cache.clear();
    }
    // Other workstations may have replaced pictures since: the list read again reads them again.
    ++m_generation;
    scheduleRequest();
}

void ThumbnailMosaic::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyCellLayout();
}

void ThumbnailMosaic::doItemsLayout()
{
    // Hidden, only the flag is set; showEvent performs the layout when the mosaic appears.
    if (!isVisible()) {
        m_layoutPending = true;
        return;
    }
    m_layoutPending = false;
    // The current cell may lie beyond the first slices: it is brought into view once placed.
    m_scrollToCurrent = true;
    QListView::doItemsLayout();
}

void ThumbnailMosaic::updateGeometries()
{
    QListView::updateGeometries();
    const QModelIndex current = currentIndex();
    // Runs after each batch; the scroll happens once, as soon as the current cell has a place.
    if (m_scrollToCurrent && current.isValid() && visualRect(current).isValid()) {
        m_scrollToCurrent = false;
        scrollTo(current);
    }
    // Each placed batch may bring new rows into view.
    scheduleRequest();
}

QRegion ThumbnailMosaic::visualRegionForSelection(const QItemSelection &selection) const
{
    // Repaints the whole viewport instead of one rect per chosen range.
    return selection.isEmpty() ? QRegion() : QRegion(viewport()->rect());
}

void ThumbnailMosaic::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    if (m_layoutPending)
        doItemsLayout();
    // Brings back the current row, which may have changed while hidden.
    if (currentIndex().isValid())
        scrollTo(currentIndex());
    scheduleRequest();
}

void ThumbnailMosaic::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A new size changes rowsInView.
    scheduleRequest();
}

void ThumbnailMosaic::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // A new scroll position changes rowsInView.
    scheduleRequest();
}
