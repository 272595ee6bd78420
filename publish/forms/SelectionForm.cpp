/*
 * The selection window keeps a list of document ids (m_ids) and shows the matching rows of the
 * documents table through the read-only dataset mySelect, which is filtered by
 * selection::filterFor and closed while the list is empty. The table grSelection reads mySelect
 * through a DatasetModel, and the two keep one current row in step through signals going both
 * ways. Commands act on that dataset: they save or load the ids and title as a file, print or
 * write HTML lists, export image files, start the exhibition wizard, remove, find and sort.
 * m_saved records unsaved changes, and both replacing the list and closing the window ask about
 * them first. The constructor builds the actions before the toolbar, table and menu, because those
 * widgets take the actions in.
 */
#include "publish/forms/SelectionForm.h"

#include "images/ImageStore.h"
#include "publish/ExportImages.h"
#include "publish/Selection.h"
#include "publish/forms/GalleryForm.h"
#include "publish/forms/ReportActions.h"
#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "store/Error.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/Icons.h"
#include "ui/ProgressFrm.h"
#include "ui/Shared.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The file filter for selection files, as caption and pattern pairs separated by pipes;
// images::qtFileFilter converts it before the open and save dialogs use it.
const QString kFilter = QStringLiteral("Файлы подборок|*.txt|Все файлы|*.*");
// The same question is asked when an unsaved selection would be replaced and when the window
// closes.
const QString kUnsavedText = QStringLiteral("Сохранить подборку, чтобы Вы могли вернуться к работе с ней через некоторое время?");
const QString kUnsavedCaption = QStringLiteral("Подборка не сохранена!");
const QString kCountText = QStringLiteral("Отобрано документов: ");
const QString kExporting = QStringLiteral("Идёт выгрузка изображений, пожалуйста подождите");
const QString kExported = QStringLiteral("Выгрузка изображений завершена!");
// Passed to addHelpKey in the constructor.
const int kHelpTopic = 1150;

// One table column: the dataset field the model shows, the header title, the width bounds used by
// fitColumns and the drag clamp, and whether a header click sorts by it.
struct GridColumn
{
    const char *field;
    QString title;
    selection::ColumnBounds bounds;
    bool sorts;
};

// A column's position in this vector is its logical header section. fitColumns, the drag clamp and
// grSelectionTitleClick all index it by section number, so this order and the model's column order
// must stay the same.
const std::vector<GridColumn> &gridColumns()
{
    // Built once on the first call and returned by reference. In the drag clamp, the caption
    // column's maxWidth of 0 means it has no upper bound.
    static const std::vector<GridColumn> columns{
        {"fnum", QStringLiteral("Фонд"), {75, 50, 75}, false},
        {"onum", QStringLiteral("Опись"), {45, 40, 60}, false},
        {"dnum", QStringLiteral("Дело"), {54, 50, 80}, false},
        {"list", QStringLiteral("Лист"), {40, 40, 55}, false},
        {"caption", QStringLiteral("Заголовок"), {250, 200, 0}, true},
        {"custom_date", QStringLiteral("Дата"), {85, 65, 100}, true},
    };
    return columns;
}

// The parent owns the action. Without a hint, the action keeps Qt's default tooltip, which is the
// caption.
QAction *newAction(QObject *parent, const char *name, const QString &caption, const QIcon &icon,
                   const QString &hint = {})
{
    auto *a = new QAction(icon, caption, parent);
    a->setObjectName(QLatin1String(name));
    a->setProperty("category", QStringLiteral("Подборка"));
    if (!hint.isEmpty()) {
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }
    return a;
}

// The key of a command after its hint (a command without a hint: after its caption), as the
// tool buttons show it.
void showKeyInHint(QAction *a, const QString &key)
{
    // Must run after setText: toolTip() yields the caption without its '&' when no hint was set,
    // so actPrint's tooltip becomes "Печать (Ctrl+P)". The tooltip is fixed from then on, so later
    // caption changes do not reach it.
    a->setToolTip(QStringLiteral("%1 (%2)").arg(a->toolTip(), key));
}

} // namespace

// The dataset is built on the data module's server and only opens when setIds receives non-empty
// ids. The creation order matters: createGrid adds actRemove to the table, createListMenu needs
// grSelection, and showCount needs the status panels.
TSelectionForm::TSelectionForm(TDBMod *db, QWidget *parent)
    : QDialog(parent), mySelect(ui::dataModule(db).MyServer, QStringLiteral("mySelect")), m_db(ui::dataModule(db))
{
    setObjectName(QStringLiteral("SelectionForm"));
    setWindowTitle(QStringLiteral("Подборка"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    resize(640, 420);
    mySelect.setSql(QStringLiteral("SELECT * FROM documents"));
    mySelect.setReadOnly(true);

    createActions();
    createToolbar();
    createGrid();
    createStatusBar();
    createListMenu();
    // The program folder is read each time help is called, not when the window is built.
    addHelpKey(this, kHelpTopic, [this] { return m_db.ProgramDir; });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(createTitleBar());
    layout->addWidget(grSelection, 1);
    layout->addWidget(sbSelStatus);
    // While the dataset is closed, this shows a count of 0.
    showCount();
}

// Clears the shared pointer only when it still points at this window, so a newer selection window
// is not forgotten.
TSelectionForm::~TSelectionForm()
{
    // The grid's model reads mySelect, which goes before the base class deletes the children.
    delete grSelection;
    if (ui::shared().selectionForm == this)
        ui::shared().selectionForm = nullptr;
}

void TSelectionForm::createActions()
{
    const auto icon = [](const char *name) { return ui::themeIcon(QLatin1String(name)); };
    actNew = newAction(this, "actNew", QStringLiteral("Новая ..."), icon("document-new"));
    actOpen = newAction(this, "actOpen", QStringLiteral("Открыть ..."), icon("document-open"),
                        QStringLiteral("Загрузить подборку из файла"));
    actSave = newAction(this, "actSave", QStringLiteral("Сохранить ..."), icon("document-save"),
                        QStringLiteral("Сохранить подборку в файл"));
    actPrint = newAction(this, "actPrint", QStringLiteral("Печать"), icon("document-print"));
    actDocs = newAction(this, "actDocs", QStringLiteral("Список документов"), icon("text-html"));
    actDocwImg = newAction(this, "actDocwImg", QStringLiteral("Список документов с изображениями"), icon("image-x-generic"));
    actFiles = newAction(this, "actFiles", QStringLiteral("Только файлы"), icon("folder-pictures"));
    // Starts with the icon of the default kind, actDocs; chooseExportKind replaces it when another
    // kind is run.
    actExport = newAction(this, "actExport", QStringLiteral("Экспорт"), actDocs->icon());
    actGallery = newAction(this, "actGallery", QStringLiteral("На сайт"), icon("applications-internet"),
                           QStringLiteral("Создать выставку документов для сайта"));
    actRemove = newAction(this, "actRemove", QStringLiteral("Удалить"), icon("list-remove"),
                          QStringLiteral("Удалить документ из подборки"));

    // The letters of the menus; the tool buttons show the captions with their own letters.
    actNew->setText(QStringLiteral("&Новая ..."));
    actOpen->setText(QStringLiteral("&Открыть ..."));
    actSave->setText(QStringLiteral("&Сохранить ..."));
    actPrint->setText(QStringLiteral("&Печать"));
    actExport->setText(QStringLiteral("&Экспорт"));
    actDocs->setText(QStringLiteral("&Список документов"));
    actDocwImg->setText(QStringLiteral("Список документов с &изображениями"));
    actFiles->setText(QStringLiteral("&Только файлы"));
    actGallery->setText(QStringLiteral("На сай&т"));
    actRemove->setText(QStringLiteral("&Удалить"));
    // These four actions are shown with their captions on the toolbar (see withCaption), so their
    // icon texts carry the menu letters too.
    actNew->setIconText(QStringLiteral("&Новая ..."));
    actExport->setIconText(QStringLiteral("&Экспорт"));
    actGallery->setIconText(QStringLiteral("На сай&т"));
    actRemove->setIconText(QStringLiteral("&Удалить"));
    actOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Del removes from the list, not from a line of text elsewhere in the window.
    actRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    // A WidgetShortcut fires only while a widget holding the action has focus; createGrid adds
    // actRemove to grSelection for this reason.
    actRemove->setShortcutContext(Qt::WidgetShortcut);
    // The letters match the '&' of the captions set above, for example "&Новая".
    showKeyInHint(actNew, QStringLiteral("Alt+Н"));
    showKeyInHint(actOpen, QStringLiteral("Ctrl+O"));
    showKeyInHint(actSave, QStringLiteral("Ctrl+S"));
    showKeyInHint(actPrint, QStringLiteral("Ctrl+P"));
    showKeyInHint(actExport, QStringLiteral("Alt+Э"));
    showKeyInHint(actGallery, QStringLiteral("Alt+Т"));
    showKeyInHint(actRemove, QStringLiteral("Del"));

    // Commands on the current document, by key in the list (Enter and Space) and in its menu.
    actCard = newAction(this, "actCard", QStringLiteral("&Карточка\tEnter"), icon("document-properties"));
    actViewer = newAction(this, "actViewer", QStringLiteral("Просмотр &изображения\tПробел"), icon("image-x-generic"));

    actFind = newAction(this, "actFind", QStringLiteral("Н&айти ..."), icon("edit-find"));
    // F3 as in the main list; Ctrl+F too, since this window has no advanced search to own it.
    actFind->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence::Find});
    // The action is added to the dialog itself, so F3 and Ctrl+F work wherever focus is inside
    // this window.
    actFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(actFind);

    // A QActionGroup is exclusive by default, so one export kind is checked at a time.
    // m_exportKind names the kind that actExport repeats.
    exportKinds = new QActionGroup(this);
    exportKinds->setObjectName(QStringLiteral("exportKinds"));
    for (QAction *a : {actDocs, actDocwImg, actFiles}) {
        a->setCheckable(true);
        exportKinds->addAction(a);
    }
    actDocs->setChecked(true);
    m_exportKind = actDocs;

    connect(actNew, &QAction::triggered, this, guarded([this] { actNewExecute(); }));
    connect(actOpen, &QAction::triggered, this, guarded([this] { actOpenExecute(); }));
    connect(actSave, &QAction::triggered, this, guarded([this] { actSaveExecute(); }));
    connect(actPrint, &QAction::triggered, this, guarded([this] { actPrintExecute(); }));
    connect(actExport, &QAction::triggered, this, guarded([this] { actExportExecute(); }));
    connect(actDocs, &QAction::triggered, this, guarded([this] { actDocsExecute(); }));
    connect(actDocwImg, &QAction::triggered, this, guarded([this] { actDocwImgExecute(); }));
    connect(actFiles, &QAction::triggered, this, guarded([this] { actFilesExecute(); }));
    connect(actGallery, &QAction::triggered, this, guarded([this] { actGalleryExecute(); }));
    connect(actRemove, &QAction::triggered, this, guarded([this] { actRemoveExecute(); }));
    connect(actFind, &QAction::triggered, this, guarded([this] { actFindExecute(); }));
    // Card and viewer from the menu go through the same handlers as Enter and Space or
    // double-click, so their checks live in one place.
    connect(actCard, &QAction::triggered, this, guarded([this] { grSelectionEnter(); }));
    connect(actViewer, &QAction::triggered, this, guarded([this] { grSelectionDblClick(); }));
}

QWidget *TSelectionForm::createTitleBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnTitle"));
    lblTitle = new QLabel(QStringLiteral("На&звание:"), bar);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    edTitle = new QLineEdit(bar);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edTitle->setAccessibleName(QStringLiteral("Название"));
    edTitle->setToolTip(QStringLiteral("Название подборки: первая строка её файла и заголовок списков"));
    // The buddy lets the label's letter (Alt+З) move focus into the line edit.
    lblTitle->setBuddy(edTitle);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 2,
                            style()->pixelMetric(QStyle::PM_LayoutRightMargin), 2);
    row->addWidget(lblTitle);
    row->addWidget(edTitle, 1);
    // textEdited fires only on the user's typing. setTitle's setText therefore does not mark the
    // selection unsaved.
    connect(edTitle, &QLineEdit::textEdited, this, guarded([this] { edTitleChange(); }));
    return bar;
}

// Leaves m_saved alone; each caller sets it for its own case. The text is compared first so the
// line edit is left untouched when it already holds the title.
void TSelectionForm::setTitle(const QString &title, const QString &caption)
{
    m_title = title;
    if (edTitle->text() != title)
        edTitle->setText(title);
    setWindowTitle(caption);
}

void TSelectionForm::edTitleChange()
{
    // A changed title is a change of the selection: it is saved, or asked about, like the rows.
    m_title = edTitle->text();
    // For example, typing "Письма" gives the window title "Подборка: Письма".
    setWindowTitle(QStringLiteral("Подборка: ") + m_title);
    m_saved = false;
}

void TSelectionForm::createToolbar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // widgetForAction returns a button only after the action has been added, so this is called
    // after each addAction.
    const auto withCaption = [this](QAction *a) {
        if (auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(a)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };
    ToolBar1->addAction(actNew);
    withCaption(actNew);
    ToolBar1->addActions({actOpen, actSave, actPrint});
    ToolBar1->addSeparator();

    auto *kinds = new QMenu(this);
    kinds->setObjectName(QStringLiteral("mnExport"));
    kinds->addActions({actDocs, actDocwImg, actFiles});
    btnExport = new QToolButton(ToolBar1);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefaultAction(actExport);
    btnExport->setMenu(kinds);
    // The main part of the button triggers actExport, which repeats the last kind. The arrow opens
    // the menu of kinds.
    btnExport->setPopupMode(QToolButton::MenuButtonPopup);
    btnExport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->addWidget(btnExport);
    ToolBar1->addAction(actGallery);
    withCaption(actGallery);
    ToolBar1->addSeparator();
    ToolBar1->addAction(actRemove);
    withCaption(actRemove);
    // Tab reaches every button (a tool bar leaves them out of the focus chain by default).
    for (QAction *a : ToolBar1->actions())
        if (QWidget *button = ToolBar1->widgetForAction(a); button && !a->isSeparator())
            button->setFocusPolicy(Qt::TabFocus);
}

// Needs grSelection, so it runs after createGrid.
void TSelectionForm::createListMenu()
{
    pmSelection = new QMenu(this);
    pmSelection->setObjectName(QStringLiteral("pmSelection"));
    pmSelection->addActions({actCard, actViewer});
    pmSelection->addSeparator();
    pmSelection->addAction(actRemove);
    pmSelection->addSeparator();
    pmSelection->addActions({actNew, actOpen, actSave, actPrint});
    QMenu *kinds = pmSelection->addMenu(QStringLiteral("&Экспорт"));
    kinds->setObjectName(QStringLiteral("pmExport"));
    kinds->addActions({actDocs, actDocwImg, actFiles});
    pmSelection->addAction(actGallery);
    pmSelection->addSeparator();
    pmSelection->addAction(actFind);
    // The default action is drawn bold in the menu and matches the Enter key of the list.
    pmSelection->setDefaultAction(actCard);
    grSelection->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grSelection, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmSelection->popup(grSelection->viewport()->mapToGlobal(p)); });
    // Computed just before each popup, since rows can come and go while the menu is hidden.
    const auto updateDocumentCommands = [this] {
        const bool rows = mySelect.isOpen() && !mySelect.isEmpty();
        actCard->setEnabled(rows);
        actViewer->setEnabled(rows);
    };
    connect(pmSelection, &QMenu::aboutToShow, this, updateDocumentCommands);
}

void TSelectionForm::createGrid()
{
    QList<store::DatasetModel::Column> columns;
    for (const GridColumn &c : gridColumns())
        columns.append({QLatin1String(c.field), c.title});
    grSelection = new QTableView(this);
    grSelection->setObjectName(QStringLiteral("grSelection"));
    grSelection->setAccessibleName(QStringLiteral("Подборка"));
    // The model belongs to the table but reads mySelect by reference, which is why the destructor
    // deletes the table first.
    m_model = new store::DatasetModel(mySelect, columns, grSelection);
    grSelection->setModel(m_model);
    grSelection->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grSelection->setSelectionBehavior(QAbstractItemView::SelectRows);
    grSelection->setSelectionMode(QAbstractItemView::SingleSelection);
    grSelection->setWordWrap(false);
    grSelection->setTextElideMode(Qt::ElideRight);
    grSelection->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grSelection->setFrameShape(QFrame::NoFrame);
    // Tab leaves the list for the buttons; the arrows move in it.
    grSelection->setTabKeyNavigation(false);
    grSelection->addAction(actRemove);
    // Lets eventFilter take Enter and Space before the view handles them.
    grSelection->installEventFilter(this);
    grSelection->verticalHeader()->hide();
    // Each row is the font height plus 6 pixels.
    grSelection->verticalHeader()->setDefaultSectionSize(grSelection->fontMetrics().height() + 6);

    QHeaderView *header = grSelection->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    // A minimum of 1 keeps Qt's own minimum from overriding the columns' bounds. The sort
    // indicator stays hidden until the first sorting click.
    header->setMinimumSectionSize(1);
    header->setStretchLastSection(false);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([this, column] { grSelectionTitleClick(column); })(); });
    // A dragged width stays within its column's bounds.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (column < 0 || column >= int(gridColumns().size()))
            return;
        const selection::ColumnBounds &b = gridColumns()[size_t(column)].bounds;
        // Date column, min 65 and max 100: a drag to 120 gives max(min(120,100),65) = 100, and a
        // drag to 30 gives 65. resizeSection emits this signal again with the bounded size, which
        // then passes unchanged, so it does not loop.
        const int bounded = std::max(b.maxWidth > 0 ? std::min(size, b.maxWidth) : size, b.minWidth);
        if (bounded != size)
            grSelection->horizontalHeader()->resizeSection(column, bounded);
    });
    // A new filter or a refresh resets the model, and the widths are fitted again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { fitColumns(); });

    // The grid and the dataset share one current row.
    connect(grSelection->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Each direction acts only when the rows differ, so setting one side does not echo
                // back through the other.
                if (current.isValid() && mySelect.isOpen() && current.row() != mySelect.recNo())
                    guarded([this, current] { mySelect.setRecNo(current.row()); })();
            });
    connect(&mySelect, &store::Dataset::currentChanged, this, [this] {
        // A closed dataset, or one with no current record, leaves the table's current index as it
        // is.
        const int row = mySelect.isOpen() ? mySelect.recNo() : -1;
        if (row >= 0 && grSelection->currentIndex().row() != row)
            grSelection->selectionModel()->setCurrentIndex(
                m_model->index(row, std::max(grSelection->currentIndex().column(), 0)),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    connect(grSelection, &QAbstractItemView::doubleClicked, this, guarded([this] { grSelectionDblClick(); }));

    // Removing is a command on the current row: greyed while the selection is empty.
    const auto updateRemove = [this] { actRemove->setEnabled(mySelect.isOpen() && !mySelect.isEmpty()); };
    connect(&mySelect, &store::Dataset::rowsReset, this, updateRemove);
    connect(&mySelect, &store::Dataset::rowRemoved, this, updateRemove);
    connect(&mySelect, &store::Dataset::rowInserted, this, updateRemove);
    updateRemove();
}

void TSelectionForm::createStatusBar()
{
    sbSelStatus = new QStatusBar(this);
    sbSelStatus->setObjectName(QStringLiteral("sbSelStatus"));
    sbSelStatus->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(sbSelStatus);
        m_panels[i]->setObjectName(QStringLiteral("sbSelStatusPanel%1").arg(i));
        m_panels[i]->setMinimumWidth(i == 0 ? 200 : 150);
        // The second argument is the stretch: panel 0 keeps its width, and panel 1 (file path or
        // export progress) takes the remaining space.
        sbSelStatus->addWidget(m_panels[i], i);
    }
}

// panel must be 0 or 1.
QString TSelectionForm::panelText(int panel) const { return m_panels[panel]->text(); }

void TSelectionForm::fitColumns()
{
    std::vector<selection::ColumnBounds> bounds;
    for (const GridColumn &c : gridColumns())
        bounds.push_back(c.bounds);
    // selection::fitColumnWidths shares the viewport width among the columns. Each resizeSection
    // below then passes through the drag clamp in createGrid.
    const std::vector<int> widths = selection::fitColumnWidths(bounds, grSelection->viewport()->width());
    for (size_t c = 0; c < widths.size(); ++c)
        grSelection->horizontalHeader()->resizeSection(int(c), widths[c]);
}

void TSelectionForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitColumns();
}

void TSelectionForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fitColumns();
    // Only a show started by the program moves focus and picks a row. Spontaneous shows from the
    // window system, such as a restore, leave them as they were.
    if (!event->spontaneous()) {
        // The work starts in the list, on a row the keys can act on.
        grSelection->setFocus(Qt::OtherFocusReason);
        if (!grSelection->currentIndex().isValid() && m_model->rowCount() > 0)
            grSelection->setCurrentIndex(m_model->index(std::max(mySelect.recNo(), 0), 0));
    }
}

bool TSelectionForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grSelection && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter carries KeypadModifier, so that modifier is masked out. Any other modifier,
        // as in Ctrl+Enter, is passed on untouched.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QDialog::eventFilter(watched, event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            guarded([this] { grSelectionEnter(); })();
            // Returning true keeps the view from also acting on the key; Space, for example, would
            // otherwise change the selection.
            return true;
        }
        if (key->key() == Qt::Key_Space) {
            guarded([this] { grSelectionDblClick(); })();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the selection

void TSelectionForm::setIds(const QString &ids)
{
    // Bad text throws before anything changes. Empty ids close the dataset. An open dataset gets
    // the new filter. A closed one is filtered and opened, and a failed open puts the old filter
    // back before rethrowing.
    if (!selection::isIdsText(ids))
        throw Error(selection::badIdsMessage());
    if (ids.isEmpty()) {
        mySelect.close();
    } else if (mySelect.isOpen()) {
        mySelect.setFilterSQL(selection::filterFor(ids)); // a refused query keeps the previous condition
    } else {
        const QString previous = mySelect.filterSQL();
        mySelect.setFilterSQL(selection::filterFor(ids));
        try {
            mySelect.open();
        } catch (...) {
            mySelect.setFilterSQL(previous);
            throw;
        }
    }
    // Stored only after the dataset accepted the ids, so m_ids and the shown rows stay in
    // agreement when a step throws.
    m_ids = ids;
    showCount();
}

void TSelectionForm::showCount()
{
    m_panels[0]->setText(kCountText + QString::number(mySelect.isOpen() ? mySelect.recordCount() : 0));
}

// Empty input changes nothing and keeps m_saved. When setIds throws, m_saved is also left as it
// was.
void TSelectionForm::AddToSelection(const QString &ids)
{
    if (ids.isEmpty())
        return;
    setIds(selection::appended(m_ids, ids));
    m_saved = false; // a change is never dropped without the question
}

void TSelectionForm::RemoveFromSelection(qint64 id)
{
    const QString rest = selection::removed(m_ids, id);
    // An unchanged list means the id was not in it, so nothing is marked unsaved.
    if (rest == m_ids)
        return;
    setIds(rest);
    m_saved = false;
}

bool TSelectionForm::IsInSelection(qint64 id) const { return selection::contains(m_ids, id); }

// ---------------------------------------------------------------- commands

bool TSelectionForm::saveBeforeReplacing()
{
    // The caller may go on when the selection is saved, when the answer is not Yes, or when the
    // save wrote a file. A cancelled save dialog returns false, and the caller then stops.
    if (m_saved)
        return true;
    const QMessageBox::StandardButton answer = Dialogs::instance().messageBox(
        kUnsavedText, kUnsavedCaption, Dialogs::Icon::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer != QMessageBox::Yes || actSaveExecute();
}

// The new empty selection counts as unsaved, but closeEvent only asks when there are rows.
void TSelectionForm::actNewExecute()
{
    if (!saveBeforeReplacing())
        return;
    setIds({});
    setTitle(QStringLiteral("Новая подборка"), QStringLiteral("Новая подборка"));
    m_filePath.clear();
    m_saved = false;
    m_panels[1]->clear();
}

// The open dialog starts from the current file path. When reading or setIds throws, the path,
// title and m_saved stay as they were.
void TSelectionForm::actOpenExecute()
{
    if (!saveBeforeReplacing())
        return;
    const QString path = Dialogs::instance().openFile(this, QStringLiteral("Открыть подборку"), m_filePath,
                                                      images::qtFileFilter(kFilter));
    if (path.isEmpty())
        return;
    // Read and checked whole before anything of the selection changes.
    const selection::SelectionFile file = selection::readSelectionFile(path);
    setIds(file.ids);
    m_filePath = path;
    setTitle(file.title, QStringLiteral("Подборка: ") + file.title);
    m_panels[1]->setText(m_filePath);
    m_saved = true;
    // selection::replacedTitleMessage builds a notice for the user when reading the file changed
    // characters in the title.
    if (file.replacedInTitle > 0)
        Dialogs::instance().message(selection::replacedTitleMessage(path, file), QStringLiteral("Открыть подборку"),
                                    Dialogs::Icon::Information);
}

// A known path is reused without a dialog, and only the first save asks, with a name made from the
// title. Returns false only on a cancelled dialog; whatever writeSelectionFile throws leaves
// m_filePath and m_saved unchanged.
bool TSelectionForm::actSaveExecute()
{
    QString path = m_filePath;
    if (path.isEmpty()) {
        const QString preset = selection::selectionFileName(m_title);
        path = selection::withTextExtension(Dialogs::instance().saveFile(
            this, QStringLiteral("Сохранить подборку"), preset, images::qtFileFilter(kFilter)));
        if (path.isEmpty())
            return false;
    }
    selection::writeSelectionFile(path, {m_title, m_ids});
    m_filePath = path;
    m_panels[1]->setText(m_filePath);
    m_saved = true;
    return true;
}

// The toolbar's Export button takes the icon of the last kind run, so it shows what a click will
// repeat.
void TSelectionForm::chooseExportKind(QAction *kind)
{
    m_exportKind = kind;
    kind->setChecked(true);
    actExport->setIcon(kind->icon());
}

// Triggering the remembered kind runs its own handler (for example actDocsExecute). Within the
// exclusive group, the kind stays checked.
void TSelectionForm::actExportExecute()
{
    m_exportKind->trigger();
}

void TSelectionForm::actDocsExecute()
{
    chooseExportKind(actDocs);
    writeDocumentList(false);
}

void TSelectionForm::actDocwImgExecute()
{
    chooseExportKind(actDocwImg);
    writeDocumentList(true);
}

// The export's progress texts go to panel 1. The returned path is not used here.
void TSelectionForm::writeDocumentList(bool withImages)
{
    requireDocuments();
    publish::SaveDocumentList(this, m_db, mySelect, withImages, m_title,
                              [this](const QString &text) { m_panels[1]->setText(text); });
}

void TSelectionForm::actPrintExecute()
{
    requireDocuments();
    publish::PrintDocumentList(this, m_db, mySelect, m_title);
}

void TSelectionForm::actGalleryExecute()
{
    requireDocuments();
    publish::RunExhibitionWizard(this, m_db, mySelect);
}

// An empty selection has nothing to print or publish: said plainly, before any dialog.
void TSelectionForm::requireDocuments() const
{
    // Checked before any dialog opens, so an empty selection gets this message instead of a file
    // prompt.
    if (!mySelect.isOpen() || mySelect.isEmpty())
        throw Error(QStringLiteral("В подборке нет документов."));
}

void TSelectionForm::actFilesExecute()
{
    // Checked before the folder dialog. The kind is only switched once a folder is chosen, so a
    // cancel keeps the previous kind.
    if (!mySelect.isOpen() || mySelect.isEmpty())
        throw Error(QStringLiteral("В подборке нет документов: выгружать нечего."));
    const QString folder = Dialogs::instance().folder(
        this, QStringLiteral("Пожалуйста, выберите папку, в которую будут помещены фотографии"), m_lastFolder);
    if (folder.isEmpty())
        return;
    m_lastFolder = folder;
    chooseExportKind(actFiles);

    // The images are written here, between them the windows repaint and «Стоп» is taken.
    m_panels[1]->setText(kExporting);
    bool finished = false;
    // On a stop or an exception, panel 1 returns to the file path. Only a finished export leaves
    // kExported there.
    const auto restore = qScopeGuard([this, &finished] {
        if (!finished)
            m_panels[1]->setText(m_filePath);
    });
    ExportResult result;
    TProgressFrm progress(m_db.ProgramDir, this);
    // The JobControl is passed to the export so the progress window's Stop can end it between
    // files.
    progress.runInSlices(QStringLiteral("Выгрузка изображений"), kExporting, [&](store::JobControl &job) {
        result = ExportImageFiles(m_db, mySelect, folder, [this](int done, int total) {
            // For example, "(3 из 10)" after three of ten documents.
            m_panels[1]->setText(kExporting + QStringLiteral(" (%1 из %2)").arg(done).arg(total));
        }, &job);
    });
    // A stopped export reports how many files were written and does not open the folder.
    if (result.stopped) {
        Dialogs::instance().message(QStringLiteral("Выгрузка остановлена. Записано файлов: %1 (из %2 документов).")
                                        .arg(result.written)
                                        .arg(result.total),
                                    QStringLiteral("Выгрузка изображений"), Dialogs::Icon::Information);
        return;
    }
    finished = true;
    m_panels[1]->setText(kExported);
    // The finished folder opens with its default application, usually the file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TSelectionForm::actRemoveExecute()
{
    // The id is the first field of the current record, the first column of "SELECT * FROM
    // documents".
    if (!mySelect.isOpen() || mySelect.isEmpty() || mySelect.recNo() < 0)
        return;
    RemoveFromSelection(mySelect.value(0).toLongLong());
    showCount();
}

void TSelectionForm::grSelectionDblClick()
{
    // With no viewer callback set, or no rows, Space and double-click do nothing.
    if (!showViewer || !mySelect.isOpen() || mySelect.isEmpty())
        return;
    showViewer();
    showCount();
}

void TSelectionForm::grSelectionEnter()
{
    if (!showCard || !mySelect.isOpen() || mySelect.isEmpty())
        return;
    // The id is kept before the card opens so the same document can be found again afterwards.
    const QVariant id = mySelect.value(0);
    showCard();
    // The card may have changed the document's texts or deleted it.
    if (mySelect.isOpen()) {
        mySelect.refresh();
        mySelect.locate(QStringLiteral("id"), id);
    }
    showCount();
}

void TSelectionForm::grSelectionTitleClick(int column)
{
    QHeaderView *header = grSelection->horizontalHeader();
    if (column < 0 || column >= int(gridColumns().size()) || !gridColumns()[size_t(column)].sorts)
        return;
    // Clicking the same column again flips the order, and a new column starts ascending. Title
    // gives ascending, title again gives descending, then Date gives ascending.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    header->setSortIndicatorShown(true);
    // Columns that do not sort return above and leave the indicator as it was.
    header->setSortIndicator(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // A free-text date sorts by its year.
    QString field = QLatin1String(gridColumns()[size_t(column)].field);
    if (field == QLatin1String("custom_date"))
        field = QStringLiteral("year");
    if (mySelect.isOpen())
        mySelect.setLocalOrder({store::SortSpec{field, !m_sortAscending}});
}

void TSelectionForm::actFindExecute()
{
    if (!mySelect.isOpen() || mySelect.isEmpty())
        return;
    // The last search text is offered again. Surrounding spaces are dropped, and an empty answer
    // cancels.
    const QString text = Dialogs::instance().inputBox(QStringLiteral("Поиск"), QStringLiteral("Найти:"), m_lastFind).trimmed();
    if (text.isEmpty())
        return;
    m_lastFind = text;
    const int rows = mySelect.recordCount();
    // The search starts after the current row and wraps, checking the current row last. With 5
    // rows and current row 3, it visits 4, 0, 1, 2, 3.
    const int start = std::max(mySelect.recNo(), 0);
    for (int step = 1; step <= rows; ++step) {
        const int row = (start + step) % rows;
        // Only the shown columns are searched, as the model displays them, without regard to case.
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (m_model->index(row, c).data().toString().contains(text, Qt::CaseInsensitive)) {
                mySelect.setRecNo(row);
                return;
            }
    }
    Dialogs::instance().message(QStringLiteral("Текст «%1» не найден.").arg(text), QStringLiteral("Поиск"),
                                Dialogs::Icon::Information);
}

// ---------------------------------------------------------------- closing

void TSelectionForm::closeEvent(QCloseEvent *event)
{
    // Asks only when there are rows and they are unsaved. Cancel keeps the window open, and No
    // closes without saving.
    if (mySelect.isOpen() && !mySelect.isEmpty() && !m_saved) {
        const QMessageBox::StandardButton answer = Dialogs::instance().messageBox(
            kUnsavedText, kUnsavedCaption, Dialogs::Icon::Warning,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::Yes) {
            try {
                actSaveExecute(); // a cancelled save dialog still closes: the selection stays in memory
            } catch (const std::exception &e) {
                // A save that threw is reported to the user, and the window stays open because
                // nothing was written.
                showUnhandledError(e);
                event->ignore(); // the file was not written: stay open
                return;
            }
        }
    }
    event->accept();
}

// Escape goes through close(), so closeEvent's question also applies to it.
void TSelectionForm::reject() { close(); }
