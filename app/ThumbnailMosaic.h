#pragma once

#include "images/ThumbnailLoader.h"

#include <QIdentityProxyModel>
#include <QListView>
#include <QTimer>

class QItemSelectionModel;
class TDBMod;

namespace store {
class DatasetModel;
}

// The sizes of a mosaic cell for the list's font: the thumbnail's box grows with the font's
// line height within bounds, and two lines of text (shelf mark, start of the title) stand under it.
namespace mosaic {
inline constexpr int kMinBoxWidth = 96;
inline constexpr int kMaxBoxWidth = 224;
inline constexpr int kPadding = 4;
struct CellLayout
{
    QSize box;  // where the picture is fitted
    QSize cell; // the whole cell, the grid's step
};
CellLayout cellLayout(int lineHeight);
} // namespace mosaic

// The list's rows as the mosaic reads them: the same rows, in the same order, as the grid's
// model, one cell a row (a screen reader walks documents, not the grid's columns), with the
// document's id, shelf mark and title, and the cell's accessible name (shelf mark and title).
// A chosen row here is the whole row in the grid's model.
class MosaicModel final : public QIdentityProxyModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, ShelfMarkRole, TitleRole };
    explicit MosaicModel(store::DatasetModel &source, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex mapFromSource(const QModelIndex &source) const override;
    QModelIndex mapToSource(const QModelIndex &proxy) const override;
    QItemSelection mapSelectionFromSource(const QItemSelection &selection) const override;
    QItemSelection mapSelectionToSource(const QItemSelection &selection) const override;

private:
    store::DatasetModel &m_source;
};

// The document list as a mosaic of thumbnails, in place of the grid when «Вид» → «Миниатюры» is
// checked. It shows the grid's own rows through MosaicModel and shares the grid's current row and
// chosen rows, so every command on the list acts on what the mosaic shows. Pictures are read and
// decoded off this thread for the cells in view and a screen on either side, and kept within a
// budget; a cell whose picture is not there yet shows a quiet placeholder.
class ThumbnailMosaic final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThumbnailMosaic)
public:
    explicit ThumbnailMosaic(QWidget *parent = nullptr);
    ~ThumbnailMosaic() override;

    // Shows the rows of the grid's model and keeps the chosen rows and the current one with the
    // grid's selection; reads the pictures from the data module's catalogue.
    void connectDataModule(TDBMod &db, store::DatasetModel &gridModel, QItemSelectionModel &gridSelection);

    static constexpr qint64 kCacheBudget = qint64(64) << 20;
    // Rows placed in one slice of the layout.
    static constexpr int kLayoutBatch = 20000;

    // What the cells of a row show; null when its picture is not known yet.
    const images::ThumbnailCache::Entry *pictureOf(qint64 id);
    bool isFresh(qint64 id);
    QSize boxSize() const { return m_layout.box; }
    // Every cell in view shows its current picture (or its placeholder, when it has none).
    bool viewLoaded();
    images::ThumbnailCache &cache() { return m_cache; }
    // The rows in view, first to last (-1, -1 when none).
    std::pair<int, int> rowsInView() const;

    // Lays the cells out only while the mosaic shows: hidden, it costs a list read nothing.
    void doItemsLayout() override;

protected:
    // The whole view: the view's own answer walks every chosen row, a million of them after
    // "choose all".
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    void applyCellLayout();
    void requestPictures();
    void scheduleRequest();
    // A new reading of the list: every picture is read again, the old ones shown meanwhile.
    void renew();
    void pictureLoaded(qint64 id, const QImage &picture, quint64 sourceKey, quint64 generation);
    qint64 idOfRow(int row) const;
    qint64 currentDocumentId() const;
    void checkCurrentThumbnail();
    void linkSelection(QItemSelectionModel &gridSelection);

    TDBMod *m_db = nullptr;
    store::DatasetModel *m_gridModel = nullptr;
    MosaicModel *m_model = nullptr;
    images::ThumbnailLoader m_loader;
    images::ThumbnailCache m_cache{kCacheBudget};
    mosaic::CellLayout m_layout;
    quint64 m_generation = 1;
    QString m_database; // the catalogue the kept pictures came from
    QTimer m_requestTimer;
    bool m_linking = false;
    bool m_layoutPending = false;
    bool m_scrollToCurrent = false;
};
