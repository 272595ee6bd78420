/*
 * Builds the main window's document grid and its context menu, then binds the grid to the
 * documents dataset so that the grid's current row and the dataset's current record follow each
 * other, with m_syncing stopping the echo. Row commands work on the ids of the chosen rows, so a
 * deletion finds each row again by id. A click on a column title keeps a column and a direction
 * and passes a local order to the dataset. F3 searches the visible columns in their shown order.
 * The constructor must run before connectDataModule, because that method needs MainGrid to exist.
 */
#include "app/DocumentList.h"

#include "app/GridColumns.h"
#include "app/ListFind.h"
#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "store/NavigatorRules.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/GridHeader.h"
#include "ui/Icons.h"
#include "ui/ScreenFit.h"
#include "ui/Shared.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTableView>

#include <algorithm>

// The grid is made before the menu because the menu's Delete and F3 actions are added to MainGrid.
DocumentList::DocumentList(TMainFrm &form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("DocumentList"));
    createGrid();
    createListMenu();
}

TDBMod &DocumentList::db() const { return m_form.db(); }

void DocumentList::createGrid()
{
    QTableView *grid = m_form.MainGrid = new QTableView;
    grid->setObjectName(QStringLiteral("MainGrid"));
    grid->setAccessibleName(QStringLiteral("Документы"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    // The columns fill the width; only when their least widths cannot fit (a narrow window at a
    // large font) does a scroll bar bring the rest into view.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row height follows the font, so a font 16 pixels high gives rows 22 pixels high.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->setVisible(false);
    auto *header = new GridHeader(grid);
    header->setHighlightSections(true); // as the table's own header
    grid->setHorizontalHeader(header);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    // Column -1 shows no marker, matching m_sortColumn's starting value, until a sorting title is
    // clicked.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // The last section does not stretch because GridColumns sets every column's width itself.
    grid->horizontalHeader()->setStretchLastSection(false);
    // With CustomContextMenu the grid emits customContextMenuRequested, which pops up PopupMenu1
    // below, instead of showing a menu of its own.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter catches Enter and Return, which open the card.
    grid->installEventFilter(this);
}

void DocumentList::createListMenu()
{
    TMainFrm &f = m_form;
    f.PopupMenu1 = new QMenu(&f);
    f.PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    f.N2 = newMainAction(f.PopupMenu1, "N2", QStringLiteral("&Карточка"));
    f.N1 = newMainAction(f.PopupMenu1, "N1", QStringLiteral("&Открыть фотографию"));
    f.miSelect = newMainAction(f.PopupMenu1, "miSelect", QStringLiteral("&Добавить в подборку"));
    f.miRemoveFrom = newMainAction(f.PopupMenu1, "miRemoveFrom", QStringLiteral("Удалить &из подборки"));
    // PopupMenu1Popup swaps this item with miSelect each time the menu opens, depending on whether
    // the current document is in the selection.
    f.miRemoveFrom->setVisible(false);
    f.miSelectAll = newMainAction(f.PopupMenu1, "miSelectAll", QStringLiteral("Добавить &все в подборку"));
    f.N4 = newMainAction(f.PopupMenu1, "N4", QStringLiteral("&Показать полный список"));
    f.miDelete = newMainAction(f.PopupMenu1, "miDelete", QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete));
    // WidgetShortcut makes Delete fire only while the widget holding the action has focus, so the
    // key is not taken from other fields of the window.
    f.miDelete->setShortcutContext(Qt::WidgetShortcut);
    for (const auto &[action, icon] : {std::pair{f.N2, "document-properties"}, {f.N1, "image-x-generic"},
                                       {f.miSelect, "list-add"}, {f.miRemoveFrom, "list-remove"}, {f.miDelete, "edit-delete"}})
        action->setIcon(ui::themeIcon(QLatin1String(icon)));
    // The shortcut needs the action on a widget, not only in a menu that is closed. Here that
    // widget is the grid, and attachView also adds it to the other view.
    f.MainGrid->addAction(f.miDelete);
    f.PopupMenu1->addActions({f.N2, f.N1});
    f.N5 = f.PopupMenu1->addSeparator();
    f.N5->setObjectName(QStringLiteral("N5"));
    f.PopupMenu1->addActions({f.miSelect, f.miRemoveFrom, f.miSelectAll});
    f.N6 = f.PopupMenu1->addSeparator();
    f.N6->setObjectName(QStringLiteral("N6"));
    f.PopupMenu1->addActions({f.N4, f.miDelete});
    // A context menu pops up as a window of its own, which the accessibility interface does not
    // list among the program's windows; a hidden entry of the menu bar carries it there, so a
    // screen reader finds and presses its items.
    auto *listMenu = new QAction(QStringLiteral("Список"), &f);
    listMenu->setObjectName(QStringLiteral("actListMenu"));
    listMenu->setMenu(f.PopupMenu1);
    listMenu->setVisible(false);
    f.menuBar()->addAction(listMenu);

    // The list's find dialog (Ctrl+F belongs to the advanced search).
    f.actGridFind = newMainAction(f.MainGrid, "actGridFind", QStringLiteral("Найти в списке"), QKeySequence(Qt::Key_F3));
    // F3 fires while the focus is on the grid or on any of its children, such as its viewport.
    f.actGridFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    f.MainGrid->addAction(f.actGridFind);
    connect(f.actGridFind, &QAction::triggered, this, guarded([this] { MainGridFind(); }));
    // The default item is drawn bold and matches what a double click and Enter do, which is open
    // the card.
    f.PopupMenu1->setDefaultAction(f.N2);

    connect(f.PopupMenu1, &QMenu::aboutToShow, this, guarded([this] { PopupMenu1Popup(); }));
    connect(f.N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(f.N1, &QAction::triggered, this, guarded([this] { N1Click(); }));
    connect(f.N4, &QAction::triggered, this, guarded([this] { m_form.navigator().N4Click(); }));
    connect(f.miDelete, &QAction::triggered, this, guarded([this] { miDeleteClick(); }));
    connect(f.miSelect, &QAction::triggered, this, guarded([this] { miSelectClick(); }));
    connect(f.miRemoveFrom, &QAction::triggered, this, guarded([this] { miRemoveFromClick(); }));
    connect(f.miSelectAll, &QAction::triggered, this, guarded([this] { miSelectAllClick(); }));
    // For a scroll area the position arrives in viewport coordinates, so it is mapped from the
    // viewport and not from the grid.
    connect(f.MainGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { m_form.PopupMenu1->popup(m_form.MainGrid->viewport()->mapToGlobal(p)); });
    connect(f.MainGrid, &QAbstractItemView::doubleClicked, this, guarded([this] { N2Click(); }));
    connect(f.MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([this, column] { MainGridTitleClick(column); })(); });
}

void DocumentList::attachView(QAbstractItemView &view)
{
    // Only one other view is held: a later call replaces it for the Enter filter, while the
    // earlier view's menu and double-click connections stay.
    m_otherView = &view;
    // Both actions are widget-scoped shortcuts, so they have to be added to this view too before
    // they fire while it has focus.
    view.addActions({m_form.miDelete, m_form.actGridFind});
    view.installEventFilter(this);
    connect(&view, &QWidget::customContextMenuRequested, this,
            [this, &view](const QPoint &p) { m_form.PopupMenu1->popup(view.viewport()->mapToGlobal(p)); });
    connect(&view, &QAbstractItemView::doubleClicked, this, guarded([this] { N2Click(); }));
}

// ---------------------------------------------------------------- the data module

void DocumentList::connectDataModule(TDBMod &d)
{
    QTableView *grid = m_form.MainGrid;
    QList<store::DatasetModel::Column> columns;
    // The model's columns follow the order of specs, so a model column index is also an index into
    // specs, which MainGridTitleClick and GridColumns rely on.
    for (const GridColumns::ColumnRule &s : GridColumns::specs())
        columns << store::DatasetModel::Column{QLatin1String(s.field), s.title};
    m_gridModel = new store::DatasetModel(d.myDocs, columns, this);
    grid->setModel(m_gridModel);
    // GridColumns is made after setModel because its constructor connects to the model's reset
    // only if a model is already set.
    m_columns = new GridColumns(*grid);
    // This is the grid-to-dataset direction. m_syncing skips the moves that syncGridToDataset
    // itself makes, and comparing with recNo avoids moving the dataset onto the row it is already
    // on.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_syncing || !current.isValid())
                    return;
                guarded([this, row = current.row()] {
                    if (db().myDocs.recNo() != row)
                        db().myDocs.setRecNo(row);
                })();
            });
    // This is the dataset-to-grid direction, for moves made by a locate, a deletion or code
    // elsewhere.
    connect(&d.myDocs, &store::Dataset::currentChanged, this, [this] { syncGridToDataset(); });
    // After a reset the current record and the row count can both differ, so both the grid and the
    // commands are updated.
    connect(&d.myDocs, &store::Dataset::rowsReset, this, [this] {
        syncGridToDataset();
        updateRowCommands();
    });
    // The commands on the current row follow every change of the listed rows, whoever made it
    // (a search, a filter, a deletion, a new row), so they never act on rows that are not there.
    connect(&d.myDocs, &store::Dataset::rowInserted, this, [this] { updateRowCommands(); });
    connect(&d.myDocs, &store::Dataset::rowRemoved, this, [this] { updateRowCommands(); });
    connect(&d, &TDBMod::viewOnlySet, this, [this] { updateRowCommands(); });
    // Sets the commands' first state before any of these signals arrive.
    updateRowCommands();
    // After reordering, the current record can sit at a new row position.
    connect(&d.myDocs, &store::Dataset::rowsReordered, this, [this] { syncGridToDataset(); });
}

void DocumentList::syncGridToDataset()
{
    if (!m_gridModel)
        return;
    QTableView *grid = m_form.MainGrid;
    // A closed dataset gives -1, and the grid is then left alone.
    const int row = db().myDocs.isOpen() ? db().myDocs.recNo() : -1;
    const QModelIndex current = grid->currentIndex();
    // When the grid is already on the record's row nothing is done, so a multi-row selection the
    // user made is not cleared.
    if (row < 0 || (current.isValid() && current.row() == row))
        return;
    m_syncing = true;
    // The current column is kept; with no current index, column() is -1 and max turns it into 0.
    grid->selectionModel()->setCurrentIndex(m_gridModel->index(row, std::max(current.column(), 0)),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void DocumentList::updateRowCommands()
{
    const store::Dataset &docs = db().myDocs;
    const bool rows = docs.isOpen() && !docs.isEmpty();
    for (QAction *a : {m_form.N2, m_form.N1, m_form.miSelect, m_form.miRemoveFrom, m_form.miSelectAll})
        a->setEnabled(rows);
    // Deletion also needs the data module to be out of view-only mode; the other commands only
    // need rows.
    m_form.miDelete->setEnabled(rows && !db().isViewOnly());
}

// ---------------------------------------------------------------- the selection

bool DocumentList::isInSelection(qint64 id) const
{
    const TSelectionForm *selection = ui::shared().selectionForm;
    // Before a selection window exists, no document counts as being in the selection.
    return selection && selection->IsInSelection(id);
}

TSelectionForm &DocumentList::selectionForm()
{
    if (!ui::shared().selectionForm)
        ui::shared().selectionForm = new TSelectionForm(&db(), &m_form); // it leaves the registry when destroyed
    return *ui::shared().selectionForm;
}

QList<QVariant> DocumentList::chosenIds() const
{
    const store::Dataset &docs = db().myDocs;
    if (!docs.isOpen() || docs.isEmpty())
        return {};
    // SelectRows makes every selected row come back here once, as a whole row.
    QModelIndexList rows = m_form.MainGrid->selectionModel()->selectedRows();
    // With zero or one rows chosen, the id is read from the dataset's current record.
    if (rows.size() < 2)
        return {docs.value(QStringLiteral("id"))};
    // In the list's order, whatever the order in which they were chosen.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<QVariant> ids;
    const int idColumn = docs.fieldIndex(QStringLiteral("id"));
    for (const QModelIndex &r : rows)
        ids << docs.valueAt(r.row(), idColumn);
    return ids;
}

void DocumentList::miSelectClick()
{
    const QList<QVariant> ids = chosenIds();
    if (ids.isEmpty())
        return;
    QStringList texts;
    for (const QVariant &id : ids)
        texts << id.toString();
    TSelectionForm &selection = selectionForm();
    // AddToSelection receives all the ids as one comma-separated text, such as "12, 40, 7".
    selection.AddToSelection(texts.join(QStringLiteral(", ")));
    selection.show();
}

void DocumentList::miRemoveFromClick()
{
    const QList<QVariant> ids = chosenIds();
    if (ids.isEmpty())
        return;
    TSelectionForm &selection = selectionForm();
    for (const QVariant &id : ids)
        selection.RemoveFromSelection(id.toLongLong());
}

void DocumentList::miSelectAllClick()
{
    // Read by position, so the list's current row never moves.
    const store::Dataset &docs = db().myDocs;
    if (!docs.isOpen() || docs.isEmpty())
        return;
    const int id = docs.fieldIndex(QStringLiteral("id"));
    QStringList ids;
    ids.reserve(docs.recordCount());
    for (int r = 0; r < docs.recordCount(); ++r)
        ids << docs.valueAt(r, id).toString();
    TSelectionForm &selection = selectionForm();
    selection.AddToSelection(ids.join(QStringLiteral(", ")));
    selection.show();
}

void DocumentList::actSelectExecute()
{
    TSelectionForm &selection = selectionForm();
    selection.show();
    // raise and activateWindow bring forward a window that already exists but may be behind the
    // main window.
    selection.raise();
    selection.activateWindow();
}

// ---------------------------------------------------------------- the commands on the rows

void DocumentList::PopupMenu1Popup()
{
    const store::Dataset &docs = db().myDocs;
    // Only the current row decides which item shows, even when several rows are chosen.
    const bool member = docs.isOpen() && !docs.isEmpty() && isInSelection(docs.value(QStringLiteral("id")).toLongLong());
    m_form.miRemoveFrom->setVisible(member);
    m_form.miSelect->setVisible(!member);
}

void DocumentList::N2Click()
{
    // On a closed or empty list, the menu item, a double click and Enter do nothing.
    if (db().myDocs.isOpen() && !db().myDocs.isEmpty())
        m_form.OpenCard();
}

void DocumentList::N1Click()
{
    if (db().myDocs.isOpen() && !db().myDocs.isEmpty())
        m_form.OpenViewer();
}

void DocumentList::deleteCurrentDocument() { db().DeleteDocument(); }

QString DocumentList::deleteQuestion(int count)
{
    if (count < 2)
        return QStringLiteral("Вы действительно хотите удалить фотодокумент?");
    // The noun follows the Russian plural rule. For example, 21 ends in 1 and gives
    // "фотодокумент", 3 gives "фотодокумента", and both 12 and 112 fall in 11–14 and give
    // "фотодокументов".
    const int lastTwo = count % 100, last = count % 10;
    const QString noun = lastTwo >= 11 && lastTwo <= 14 ? QStringLiteral("фотодокументов")
                         : last == 1                    ? QStringLiteral("фотодокумент")
                         : last >= 2 && last <= 4       ? QStringLiteral("фотодокумента")
                                                        : QStringLiteral("фотодокументов");
    return QStringLiteral("Удалить %1 %2?").arg(count).arg(noun);
}

void DocumentList::miDeleteClick()
{
    store::Dataset &docs = db().myDocs;
    // The chosen rows by id: positions shift while rows go.
    const QList<QVariant> ids = chosenIds();
    if (ids.isEmpty())
        return;
    const QMessageBox::StandardButton answer = Dialogs::instance().messageBox(
        deleteQuestion(int(ids.size())), QStringLiteral("Удаление"), Dialogs::Icon::Warning,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No); // Enter never deletes
    if (answer != QMessageBox::Yes)
        return;
    // A single id is the current record's, which deleteCurrentDocument deletes directly.
    if (ids.size() < 2) {
        deleteCurrentDocument();
        return;
    }
    QTableView *grid = m_form.MainGrid;
    // The grid does not repaint after each deletion. The scope guard turns updates back on at
    // every exit, including an exception thrown by a deletion.
    grid->setUpdatesEnabled(false);
    const auto restore = qScopeGuard([grid] { grid->setUpdatesEnabled(true); });
    // locate makes the row with this id current, because the deletion acts on the current record;
    // an id that can no longer be found is skipped.
    for (const QVariant &id : ids)
        if (docs.locate(QStringLiteral("id"), id))
            deleteCurrentDocument();
}

// ---------------------------------------------------------------- order and find

void DocumentList::MainGridTitleClick(int column)
{
    QHeaderView *header = m_form.MainGrid->horizontalHeader();
    // A clickable header with a shown indicator moves the marker on any click by itself, so for a
    // column that does not sort, such as the date, the stored marker is put back.
    if (column < 0 || column >= GridColumns::kCount || !GridColumns::specs()[size_t(column)].sorts) {
        // Not a sorting column: the marker stays where it was.
        header->setSortIndicator(m_sortColumn, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        return;
    }
    // The same title again turns the marker over; another title starts with the down marker.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    header->setSortIndicator(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    MainGridSortMarkingChanged();
}

void DocumentList::MainGridSortMarkingChanged()
{
    // Until a sorting title has been clicked, the dataset's order is left as it is.
    if (m_sortColumn < 0)
        return;
    db().myDocs.setLocalOrder(
        navigator::titleOrder(QLatin1String(GridColumns::specs()[size_t(m_sortColumn)].field), m_sortAscending));
}

void DocumentList::MainGridFind()
{
    // Before connectDataModule there is no model to search.
    if (!m_gridModel)
        return;
    // The dialog is made once and reused. Its findNext callback reports whether a row was found.
    if (!m_findForm) {
        m_findForm = new TListFindForm(&m_form);
        m_findForm->findNext = [this](const QString &text) { return findInGrid(text); };
    }
    ui::centreOver(*m_findForm, m_form);
    m_findForm->exec();
}

bool DocumentList::findInGrid(const QString &text)
{
    QTableView *grid = m_form.MainGrid;
    QList<int> columns;
    const QHeaderView *header = grid->horizontalHeader();
    // For example, if "Заголовок" has been dragged to the front, it is searched first.
    for (int visual = 0; visual < header->count(); ++visual) // as shown, after the user moved columns
        if (const int c = header->logicalIndex(visual); !header->isSectionHidden(c))
            columns << c;
    // The search starts from the current row, or from -1 when there is none.
    const int start = grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
    const int row = listfind::nextRow(*m_gridModel, columns, start, text);
    if (row < 0) {
        Dialogs::instance().message(QStringLiteral("Текст «%1» не найден.").arg(text), QStringLiteral("Поиск"),
                                    Dialogs::Icon::Information);
        return false;
    }
    grid->selectionModel()->setCurrentIndex(m_gridModel->index(row, std::max(grid->currentIndex().column(), 0)),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the found row into view when it lies outside the visible part of the list.
    grid->scrollTo(grid->currentIndex());
    return true;
}

bool DocumentList::eventFilter(QObject *watched, QEvent *event)
{
    // Enter is consumed, so that the view's own handling of the key does not also run.
    if ((watched == m_form.MainGrid || (m_otherView && watched == m_otherView)) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { N2Click(); })();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
