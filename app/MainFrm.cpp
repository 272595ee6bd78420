#include "app/MainFrm.h"

#include "app/AboutFrm.h"
#include "app/AdminCommands.h"
#include "app/AdvSearchForm.h"
#include "ui/Dialogs.h"
#include "ui/GridHeader.h"
#include "ui/ErrorDisplay.h"
#include "ui/Icons.h"
#include "app/GridColumns.h"
#include "app/ListFind.h"
#include "ui/Help.h"
#include "ui/NumberEdit.h"
#include "app/Navigator.h"
#include "app/Program.h"
#include "app/SearchBar.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "images/ImageStore.h"
#include "images/Thumbnail.h"
#include "images/forms/PreviewFrm.h"
#include "publish/forms/ReportActions.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "store/Layout.h"
#include "store/NavigatorRules.h"
#include "ui/ScreenFit.h"
#include "ui/Shared.h"
#include "ui/TreeView.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kCommon = QStringLiteral("COMMON");
constexpr int kMinFont = layout::kMinFontSize;
constexpr int kMaxFont = layout::kMaxFontSize;
constexpr int kHelpTopic = 1010;
constexpr int kNavWidth = 180;

QAction *newAction(QObject *parent, const char *name, const QString &caption, const QKeySequence &key = {})
{
    auto *a = new QAction(caption, parent);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

void setPointSize(QWidget *w, int points)
{
    if (!w)
        return;
    QFont f = w->font();
    f.setPointSize(points);
    w->setFont(f);
}

} // namespace

TMainFrm::TMainFrm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(ui::applicationTitle());
    setMinimumSize(700, 450);
    resize(787, 570);
    screenSize = [this] {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        return s ? s->size() : QSize(1920, 1080);
    };

    createActions();
    createMenus();
    createToolbar();

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    tvNavTree = new TTreeView;
    tvNavTree->setObjectName(QStringLiteral("tvNavTree"));
    tvNavTree->setAccessibleName(QStringLiteral("Навигатор"));
    tvNavTree->setHeaderHidden(true);
    tvNavTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvNavTree->setSelectionMode(QAbstractItemView::SingleSelection);
    Splitter1->addWidget(tvNavTree);
    Splitter1->addWidget(createListArea());
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({180, 600});
    setCentralWidget(Splitter1);
    createStatusBar();
    createListMenu();
    arrangeFocusOrder();

    m_navigator = new Navigator(*this, *tvNavTree);
    connect(tvNavTree, &QTreeView::expanded, this,
            [this](const QModelIndex &i) { guarded([this, i] { m_navigator->tvNavTreeExpanding(i); })(); });
    connect(tvNavTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) { guarded([this, i] { m_navigator->tvNavTreeChange(i); })(); });
    // The model is replaced on every fill; the selection model stays.
}

TMainFrm::~TMainFrm() = default;

TDBMod &TMainFrm::db() const { return ui::dataModule(m_db); }

// ---------------------------------------------------------------- building

void TMainFrm::createActions()
{
    actNewItem = newAction(this, "actNewItem", QStringLiteral("&Новый фотодокумент ..."), QKeySequence(Qt::Key_Insert));
    actNewFile = newAction(this, "actNewFile", QStringLiteral("&Открыть фотодокумент ..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    actNewScanner = newAction(this, "actNewScanner", QStringLiteral("&Сканировать фотодокумент ..."),
                              QKeySequence(Qt::CTRL | Qt::Key_S));
    actImport = newAction(this, "actImport", QStringLiteral("&Импорт из папки ..."));
    actAdvSearch = newAction(this, "actAdvSearch", QStringLiteral("&Расширенный поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    actOpis = newAction(this, "actOpis", QStringLiteral("&Печать фотоописи"));
    actSelect = newAction(this, "actSelect", QStringLiteral("По&дборки"));
    actBackup = newAction(this, "actBackup", QStringLiteral("Резервная &копия ..."));
    actRestore = newAction(this, "actRestore", QStringLiteral("&Восстановить из резервной копии ..."));
    actClose = newAction(this, "actClose", QStringLiteral("Вы&ход"));
    actNavigator = newAction(this, "actNavigator", QStringLiteral("&Навигатор"));
    actNavigator->setCheckable(true);
    actNavigator->setChecked(true);
    actFonds = newAction(this, "actFonds", QStringLiteral("&Фондовый"));
    actTopics = newAction(this, "actTopics", QStringLiteral("&Тематический"));
    // The numeric keypad's plus and minus, not the main keyboard's.
    actFontUp = newAction(this, "actFontUp", QStringLiteral("Шрифт &больше"),
                          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
    actFontDown = newAction(this, "actFontDown", QStringLiteral("Шрифт &меньше"),
                            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
    actDetails = newAction(this, "actDetails", QStringLiteral("&Подробнее"));
    actBottom = newAction(this, "actBottom", QStringLiteral("&Снизу"));
    actRight = newAction(this, "actRight", QStringLiteral("С&боку"));
    actHide = newAction(this, "actHide", QStringLiteral("С&крыть"));
    actSetup = newAction(this, "actSetup", QStringLiteral("&Параметры"));
    actHelp = newAction(this, "actHelp", QStringLiteral("&Справка"), QKeySequence(Qt::Key_F1));
    actRefresh = newAction(this, "actRefresh", QStringLiteral("&Обновить список"), QKeySequence(Qt::Key_F5));
    actHelp->setShortcutContext(Qt::WindowShortcut);
    actAbout = newAction(this, "actAbout", QStringLiteral("&О программе"));
    // The pictures of the menu and the toolbar; the commands without one stay plain text.
    for (const auto &[action, icon] : {std::pair{actNewItem, "document-new"}, {actNewFile, "document-open"},
                                       {actNewScanner, "scanner"}, {actImport, "folder-open"},
                                       {actOpis, "document-print"}, {actSelect, "folder-documents"},
                                       {actHelp, "help-contents"}})
        action->setIcon(ui::themeIcon(QLatin1String(icon)));

    navModeGroup = new QActionGroup(this);
    navModeGroup->setObjectName(QStringLiteral("navModeGroup"));
    for (QAction *a : {actFonds, actTopics}) {
        a->setCheckable(true);
        navModeGroup->addAction(a);
    }
    actFonds->setChecked(true);
    detailsGroup = new QActionGroup(this);
    detailsGroup->setObjectName(QStringLiteral("detailsGroup"));
    detailsGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *a : {actBottom, actRight, actHide}) {
        a->setCheckable(true);
        detailsGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] {
            a->setChecked(true);
            guarded([this] { actRightExecute(); })();
        });
    }

    // Commands that their own windows will carry out: present, doing nothing yet.
    connect(actAdvSearch, &QAction::triggered, this, guarded([this] { actAdvSearchExecute(); }));
    connect(actOpis, &QAction::triggered, this, guarded([this] { actOpisExecute(); }));
    connect(actBackup, &QAction::triggered, this, guarded([this] { actBackupExecute(*this); }));
    connect(actRestore, &QAction::triggered, this, guarded([this] { actRestoreExecute(*this); }));
    connect(actSetup, &QAction::triggered, this, guarded([this] { actSetupExecute(*this); }));
    connect(actSelect, &QAction::triggered, this, guarded([this] { actSelectExecute(); }));
    connect(actClose, &QAction::triggered, this, &QWidget::close);
    connect(actNavigator, &QAction::toggled, this, [this](bool on) { showNavigator(on); });
    connect(actFonds, &QAction::triggered, this, guarded([this] { m_navigator->actFondsExecute(); }));
    connect(actTopics, &QAction::triggered, this, guarded([this] { m_navigator->actTopicsExecute(); }));
    connect(actFontUp, &QAction::triggered, this, guarded([this] { actFontUpExecute(); }));
    connect(actFontDown, &QAction::triggered, this, guarded([this] { actFontDownExecute(); }));
    connect(actHelp, &QAction::triggered, this, guarded([this] { actHelpExecute(); }));
    connect(actAbout, &QAction::triggered, this, guarded([this] { actAboutExecute(); }));
    connect(actRefresh, &QAction::triggered, this, guarded([this] { actRefreshExecute(); }));
    addActions({actNewItem, actNewFile, actNewScanner, actAdvSearch, actFontUp, actFontDown, actHelp, actRefresh});
}

void TMainFrm::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    QMenu *catalogue = bar->addMenu(QStringLiteral("&Каталог"));
    catalogue->setObjectName(QStringLiteral("mnuCatalogue"));
    catalogue->addActions({actNewItem, actNewFile, actNewScanner, actImport});
    catalogue->addSeparator();
    catalogue->addActions({actAdvSearch, actOpis, actSelect, actBackup, actRestore});
    catalogue->addSeparator();
    catalogue->addAction(actClose);

    QMenu *view = bar->addMenu(QStringLiteral("&Вид"));
    view->setObjectName(QStringLiteral("mnuView"));
    view->addAction(actNavigator);
    view->addAction(actRefresh);
    view->addSeparator();
    view->addActions({actFonds, actTopics});
    view->addSeparator();
    view->addActions({actFontUp, actFontDown});
    auto *details = new QMenu(QStringLiteral("&Подробнее"), view);
    details->setObjectName(QStringLiteral("mnuDetails"));
    details->addActions({actBottom, actRight, actHide});
    actDetails->setMenu(details);
    view->addAction(actDetails);

    QMenu *setup = bar->addMenu(QStringLiteral("&Настройка"));
    setup->setObjectName(QStringLiteral("mnuSetup"));
    setup->addAction(actSetup);
    QMenu *help = bar->addMenu(QStringLiteral("&Помощь"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({actHelp, actAbout});

    // F10 opens the first menu, as in other desktop programs; Alt and the underlined letter
    // open the others.
    auto *menuKey = newAction(this, "actMenuKey", QString(), QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this, [bar] {
        const QList<QAction *> menus = bar->actions();
        if (!menus.isEmpty())
            bar->setActiveAction(menus.first());
    });
    addAction(menuKey);
}

void TMainFrm::createToolbar()
{
    TopPanel = addToolBar(QStringLiteral("Панель"));
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setMovable(false);
    const auto button = [this](const char *name, QAction *action, const QString &hint) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        // The button takes its hint from the action again whenever the action changes (enabled,
        // disabled), so the hint lives on the action.
        action->setToolTip(hint);
        b->setDefaultAction(action);
        b->setAccessibleName(hint);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        TopPanel->addWidget(b);
        return b;
    };
    btnNewDoc = button("btnNewDoc", actNewItem, QStringLiteral("Новая запись"));
    btnNewFile = button("btnNewFile", actNewFile, QStringLiteral("Открыть фотографию"));
    btnNewScanner = button("btnNewScanner", actNewScanner, QStringLiteral("Сканировать фотографию"));
    TopPanel->addSeparator();
    m_search = new SearchBar(*this, *TopPanel);
}

QWidget *TMainFrm::createListArea()
{
    Splitter3 = new QSplitter(Qt::Vertical);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setChildrenCollapsible(false);
    MainGrid = new QTableView;
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    MainGrid->setAccessibleName(QStringLiteral("Документы"));
    MainGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    MainGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    MainGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    MainGrid->setWordWrap(false);
    MainGrid->setTextElideMode(Qt::ElideRight);
    // The columns fill the width; only when their least widths cannot fit (a narrow window at a
    // large font) does a scroll bar bring the rest into view.
    MainGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MainGrid->verticalHeader()->setDefaultSectionSize(MainGrid->fontMetrics().height() + 6);
    MainGrid->verticalHeader()->setVisible(false);
    auto *header = new GridHeader(MainGrid);
    header->setHighlightSections(true); // as the table's own header
    MainGrid->setHorizontalHeader(header);
    MainGrid->horizontalHeader()->setSectionsMovable(true);
    MainGrid->horizontalHeader()->setSectionsClickable(true);
    MainGrid->horizontalHeader()->setSortIndicatorShown(true);
    MainGrid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    MainGrid->horizontalHeader()->setStretchLastSection(false);
    MainGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    MainGrid->installEventFilter(this);
    Splitter3->addWidget(MainGrid);
    Splitter3->addWidget(createDetailsPanel());
    Splitter3->setStretchFactor(0, 1);
    Splitter3->setStretchFactor(1, 0);
    return Splitter3;
}

QWidget *TMainFrm::createDetailsPanel()
{
    pnDetails = new QWidget;
    pnDetails->setObjectName(QStringLiteral("pnDetails"));
    auto *panelLayout = new QVBoxLayout(pnDetails);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Horizontal);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    panelLayout->addWidget(Splitter2);

    gbDetails = new QGroupBox(QStringLiteral("Подробнее"));
    gbDetails->setObjectName(QStringLiteral("gbDetails"));
    new QGridLayout(gbDetails); // filled by arrangeDetailFields for the layout chosen
    const auto field = [this](const char *name, QWidget *editor, const QString &label) {
        editor->setObjectName(QLatin1String(name));
        auto *l = new QLabel(label, gbDetails);
        l->setBuddy(editor);
        editor->setAccessibleName(label);
    };
    edAuthor = new QLineEdit;
    edAuthor->setReadOnly(true);
    field("edAuthor", edAuthor, QStringLiteral("Автор"));
    edLocation = new QLineEdit;
    edLocation->setReadOnly(true);
    field("edLocation", edLocation, QStringLiteral("Место"));
    edAnnotation = new QPlainTextEdit;
    edAnnotation->setReadOnly(true);
    edAnnotation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edAnnotation->document()->setUndoRedoEnabled(false);
    edAnnotation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    field("edAnnotation", edAnnotation, QStringLiteral("Аннотация"));
    arrangeDetailFields(false);
    Splitter2->addWidget(gbDetails);

    // The panel's caption shows until a picture covers it.
    pnImage = new QLabel(QStringLiteral("Нет фотографии"));
    pnImage->setObjectName(QStringLiteral("pnImage"));
    pnImage->setAlignment(Qt::AlignCenter);
    pnImage->setWordWrap(true); // a narrow side panel breaks the caption rather than cut it
    pnImage->setFrameShape(QFrame::StyledPanel);
    pnImage->setMinimumSize(80, 80);
    auto *imageLayout = new QVBoxLayout(pnImage);
    imageLayout->setContentsMargins(2, 2, 2, 2);
    imgPreview = new QLabel;
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setCursor(Qt::PointingHandCursor);
    imgPreview->setAccessibleName(QStringLiteral("Фотография"));
    imgPreview->setVisible(false);
    // The picture never holds its panel open: it is fitted to the panel, not the reverse.
    imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    imgPreview->installEventFilter(this);
    pnImage->installEventFilter(this);
    imageLayout->addWidget(imgPreview);
    Splitter2->addWidget(pnImage);
    return pnDetails;
}

void TMainFrm::createStatusBar()
{
    sbStatus = statusBar();
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    const int widths[3] = {250, 250, 50};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel;
        panel->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        if (i == 2)
            panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        sbStatus->addWidget(panel);
        sbPanels[size_t(i)] = panel;
    }
    sbServer = new QLabel;
    sbServer->setObjectName(QStringLiteral("sbServer"));
    sbStatus->addPermanentWidget(sbServer);
}

void TMainFrm::showServerInUse(const QString &lost)
{
    const store::Connection &server = db().MyServer;
    if (store::serverList(server.params()).size() < 2) {
        sbServer->clear();
        return;
    }
    const QString now = store::addressText(server.currentServer());
    sbServer->setText(lost.isEmpty() ? QStringLiteral("Сервер: %1").arg(now)
                                     : QStringLiteral("Сервер: %1 (связь с %2 потеряна в %3)")
                                           .arg(now, lost, QTime::currentTime().toString(QStringLiteral("HH:mm"))));
}

void TMainFrm::createListMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N2 = newAction(PopupMenu1, "N2", QStringLiteral("&Карточка"));
    N1 = newAction(PopupMenu1, "N1", QStringLiteral("&Открыть фотографию"));
    miSelect = newAction(PopupMenu1, "miSelect", QStringLiteral("&Добавить в подборку"));
    miRemoveFrom = newAction(PopupMenu1, "miRemoveFrom", QStringLiteral("Удалить &из подборки"));
    miRemoveFrom->setVisible(false);
    miSelectAll = newAction(PopupMenu1, "miSelectAll", QStringLiteral("Добавить &все в подборку"));
    N4 = newAction(PopupMenu1, "N4", QStringLiteral("&Показать полный список"));
    miDelete = newAction(PopupMenu1, "miDelete", QStringLiteral("&Удалить"), QKeySequence(Qt::Key_Delete));
    miDelete->setShortcutContext(Qt::WidgetShortcut);
    for (const auto &[action, icon] : {std::pair{N2, "document-properties"}, {N1, "image-x-generic"},
                                       {miSelect, "list-add"}, {miRemoveFrom, "list-remove"}, {miDelete, "edit-delete"}})
        action->setIcon(ui::themeIcon(QLatin1String(icon)));
    MainGrid->addAction(miDelete);
    PopupMenu1->addActions({N2, N1});
    N5 = PopupMenu1->addSeparator();
    N5->setObjectName(QStringLiteral("N5"));
    PopupMenu1->addActions({miSelect, miRemoveFrom, miSelectAll});
    N6 = PopupMenu1->addSeparator();
    N6->setObjectName(QStringLiteral("N6"));
    PopupMenu1->addActions({N4, miDelete});
    // A context menu pops up as a window of its own, which the accessibility interface does not
    // list among the program's windows; a hidden entry of the menu bar carries it there, so a
    // screen reader finds and presses its items.
    auto *listMenu = new QAction(QStringLiteral("Список"), this);
    listMenu->setObjectName(QStringLiteral("actListMenu"));
    listMenu->setMenu(PopupMenu1);
    listMenu->setVisible(false);
    menuBar()->addAction(listMenu);

    // The list's find dialog (Ctrl+F belongs to the advanced search).
    actGridFind = newAction(MainGrid, "actGridFind", QStringLiteral("Найти в списке"), QKeySequence(Qt::Key_F3));
    actGridFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MainGrid->addAction(actGridFind);
    connect(actGridFind, &QAction::triggered, this, guarded([this] { MainGridFind(); }));
    PopupMenu1->setDefaultAction(N2);

    connect(PopupMenu1, &QMenu::aboutToShow, this, guarded([this] { PopupMenu1Popup(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { N2Click(); }));
    connect(N1, &QAction::triggered, this, guarded([this] { N1Click(); }));
    connect(N4, &QAction::triggered, this, guarded([this] { m_navigator->N4Click(); }));
    connect(miDelete, &QAction::triggered, this, guarded([this] { miDeleteClick(); }));
    connect(miSelect, &QAction::triggered, this, guarded([this] { miSelectClick(); }));
    connect(miRemoveFrom, &QAction::triggered, this, guarded([this] { miRemoveFromClick(); }));
    connect(miSelectAll, &QAction::triggered, this, guarded([this] { miSelectAllClick(); }));
    connect(MainGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(MainGrid->viewport()->mapToGlobal(p)); });
    connect(MainGrid, &QAbstractItemView::doubleClicked, this, guarded([this] { N2Click(); }));
    connect(MainGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([this, column] { MainGridTitleClick(column); })(); });
}

void TMainFrm::arrangeFocusOrder()
{
    // The toolbar's commands have their keys and menu items; Tab stays among the areas where
    // one reads and types.
    for (QToolButton *b : {btnNewDoc, btnNewFile, btnNewScanner})
        b->setFocusPolicy(Qt::NoFocus);
    // Tab leaves the list instead of walking its cells, and leaves the annotation instead of
    // typing into it (it is read-only here).
    MainGrid->setTabKeyNavigation(false);
    edAnnotation->setTabChangesFocus(true);
    const QList<QWidget *> chain = {tvNavTree, m_search->edSearch, m_search->chbHere, m_search->cbYear,
                                    m_search->edYear, MainGrid, edAuthor, edLocation,
                                    edAnnotation};
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// ---------------------------------------------------------------- the data module

void TMainFrm::connectDataModule()
{
    if (m_dataConnected)
        return;
    m_dataConnected = true;
    TDBMod &d = db();
    QList<store::DatasetModel::Column> columns;
    for (const GridColumns::ColumnRule &s : GridColumns::specs())
        columns << store::DatasetModel::Column{QLatin1String(s.field), s.title};
    m_gridModel = new store::DatasetModel(d.myDocs, columns, this);
    MainGrid->setModel(m_gridModel);
    m_columns = std::make_unique<GridColumns>(*MainGrid);
    connect(MainGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_syncing || !current.isValid())
                    return;
                guarded([this, row = current.row()] {
                    if (db().myDocs.recNo() != row)
                        db().myDocs.setRecNo(row);
                })();
            });
    connect(&d.myDocs, &store::Dataset::currentChanged, this, [this] {
        syncGridToDataset();
        showCurrentDetails();
    });
    connect(&d.myDocs, &store::Dataset::rowsReset, this, [this] {
        syncGridToDataset();
        rowsChanged();
    });
    // The count and the commands on the current row follow every change of the listed rows,
    // whoever made it (a search, a filter, a deletion, a new row), so they never tell of rows
    // that are not there.
    connect(&d.myDocs, &store::Dataset::rowInserted, this, [this] { rowsChanged(); });
    connect(&d.myDocs, &store::Dataset::rowRemoved, this, [this] { rowsChanged(); });
    connect(&d, &TDBMod::viewOnlySet, this, [this] { updateRowCommands(); });
    updateRowCommands();
    connect(&d.myDocs, &store::Dataset::rowsReordered, this, [this] { syncGridToDataset(); });
    connect(&d.myDocs, &store::Dataset::rowChanged, this, [this](int row) {
        if (row == db().myDocs.recNo())
            showCurrentDetails();
    });
    connect(&d, &TDBMod::documentScrolled, this, guarded([this] { ShowThumbnail(); }));
    connect(&d, &TDBMod::serverChanged, this, [this](const QString &lost) { showServerInUse(lost); });
    showServerInUse();
}

void TMainFrm::syncGridToDataset()
{
    if (!m_gridModel)
        return;
    const int row = db().myDocs.isOpen() ? db().myDocs.recNo() : -1;
    const QModelIndex current = MainGrid->currentIndex();
    if (row < 0 || (current.isValid() && current.row() == row))
        return;
    m_syncing = true;
    MainGrid->selectionModel()->setCurrentIndex(m_gridModel->index(row, std::max(current.column(), 0)),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void TMainFrm::rowsChanged()
{
    showDocumentCount();
    updateRowCommands();
}

void TMainFrm::updateRowCommands()
{
    const store::Dataset &docs = db().myDocs;
    const bool rows = docs.isOpen() && !docs.isEmpty();
    for (QAction *a : {N2, N1, miSelect, miRemoveFrom, miSelectAll})
        a->setEnabled(rows);
    miDelete->setEnabled(rows && !db().isViewOnly());
}

void TMainFrm::showCurrentDetails()
{
    const store::Dataset &docs = db().myDocs;
    const bool has = docs.isOpen() && docs.recNo() >= 0;
    const auto text = [&](const char *field) { return has ? docs.value(QLatin1String(field)).toString() : QString(); };
    // Neighbouring documents often share an author or a place: unchanged text is not laid out
    // again.
    if (const QString author = text("author"); author != edAuthor->text())
        edAuthor->setText(author);
    if (const QString location = text("location"); location != edLocation->text())
        edLocation->setText(location);
    if (const QString annotation = text("annotation"); annotation != edAnnotation->toPlainText()) {
        // Replaced in place, in one edit, by positions rather than cursor moves: the text is
        // laid out when it is painted, once, however many documents the user moved through
        // since. setPlainText lays it out three times over (new content, its format, the
        // cursor) at every move, and a cursor move lays out the old text before it goes. The
        // edit's own cursor follows the insertion to the end, where it selects nothing; a
        // read-only edit has no caret to show.
        QTextDocument &document = *edAnnotation->document();
        QTextCursor all(&document);
        all.beginEditBlock();
        all.setPosition(0);
        all.setPosition(document.characterCount() - 1, QTextCursor::KeepAnchor);
        all.insertText(annotation);
        all.endEditBlock();
        // Read from its start, wherever the previous one was scrolled to.
        if (QScrollBar *bar = edAnnotation->verticalScrollBar(); bar->value() != 0)
            bar->setValue(0);
    }
}

void TMainFrm::ShowThumbnail()
{
    m_thumbnail = db().myDocs.isOpen() ? GetThumbnail(db()) : QImage();
    fitPreview();
}

void TMainFrm::fitPreview()
{
    const QImage &thumbnail = m_thumbnail;
    if (thumbnail.isNull()) {
        imgPreview->clear();
        imgPreview->setVisible(false); // the panel's "Нет фотографии" shows
        return;
    }
    // Reduced to the panel when it is smaller, never enlarged.
    const QSize box = pnImage->contentsRect().size() - QSize(4, 4);
    const QSize size = box.isValid() ? images::previewSize(thumbnail.size(), box) : thumbnail.size();
    if (size.isEmpty()) {
        imgPreview->clear();
        return;
    }
    imgPreview->setPixmap(QPixmap::fromImage(
        size == thumbnail.size() ? thumbnail : thumbnail.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    imgPreview->setVisible(true);
}

// ---------------------------------------------------------------- showing and closing

void TMainFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        guarded([this] { FormShow(); })();
        // Some sessions never activate the window: the layout is chosen at the first showing.
        if (!m_closing && !m_activated)
            guarded([this] { FormActivate(); })();
    }
}

void TMainFrm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown && !m_closing && !m_activated)
        guarded([this] { FormActivate(); })();
}

void TMainFrm::FormShow()
{
    if (db().ConnectFailed) {
        m_closing = true;
        Dialogs::instance().message(
            QStringLiteral("Не удается подключиться к базе данных. Дальнейшая работа невозможна!"),
            QStringLiteral("Внимание"), Dialogs::Icon::Error);
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    connectDataModule();
    readLayout();
    if (!askAccessMode(*this)) {
        m_closing = true; // nothing was used: the stored layout stays
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    ReloadCatalogue();
    m_columns->fit();
}

void TMainFrm::ReloadCatalogue()
{
    m_navigator->actFondsExecute();
    TDBMod &d = db();
    d.myDocs.setFilterSQL(QString());
    d.myDocs.setSortField(QStringLiteral("fond_id, fnum"));
    d.myDocs.open();
    d.MyThumbs.open();
    d.myTopics.open();
    showCurrentDetails();
    ShowThumbnail();
}

void TMainFrm::readLayout()
{
    IniFile ini(db().iniPath());
    // Centred on the screen, and fitted to it: the stored size may come from a larger one.
    QRect wanted(0, 0, ini.readInteger(kCommon, QStringLiteral("Width"), 787),
                 ini.readInteger(kCommon, QStringLiteral("Height"), 570));
    if (const QScreen *s = screen())
        wanted.moveCenter(s->availableGeometry().center());
    ui::placeOnScreen(*this, wanted);
    for (int c = 1; c < GridColumns::kCount; ++c)
        m_columns->setStoredWidth(c, layout::boundColumnWidth(ini.readInteger(
                                         kCommon, QStringLiteral("Width%1").arg(c), GridColumns::kDefaultWidths[size_t(c)])));
    const int storedNavWidth = ini.readInteger(kCommon, QStringLiteral("NavWidth"), kNavWidth);
    m_navWidth = layout::boundNavWidth(storedNavWidth > 0 ? storedNavWidth : kNavWidth, width());
    const bool navVisible = ini.readBool(kCommon, QStringLiteral("NavVisible"), true);
    tvNavTree->setVisible(navVisible);
    actNavigator->setChecked(navVisible);
    switch (ini.readInteger(kCommon, QStringLiteral("Details"), 1)) {
    case 2:
        actRight->setChecked(true);
        break;
    case 1:
        actBottom->setChecked(true);
        break;
    case 0:
        actHide->setChecked(true);
        break;
    default:
        for (QAction *a : {actBottom, actRight, actHide})
            a->setChecked(false);
    }
    actRightExecute();
    Splitter1->setSizes({m_navWidth, std::max(width() - m_navWidth, 100)});
    const int fontPoints = layout::boundFontSize(ini.readInteger(kCommon, QStringLiteral("FontSize"), 9));
    applyFontSize(fontPoints);
    actFontDown->setEnabled(fontPoints > kMinFont);
    actFontUp->setEnabled(fontPoints < kMaxFont);
}

void TMainFrm::FormActivate()
{
    m_activated = true;
    if (actHide->isChecked() || actRight->isChecked() || actBottom->isChecked())
        return;
    const QSize s = screenSize();
    const double ratio = s.height() > 0 ? double(s.width()) / s.height() : 1.0;
    (ratio > 1.35 ? actRight : actBottom)->setChecked(true);
    actRightExecute();
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    // An open selection window asks about its unsaved selection first; Cancel there keeps the
    // program running.
    if (QWidget *selection = ui::shared().selectionForm;
        !m_closing && selection && selection->isVisible() && !selection->close()) {
        event->ignore();
        return;
    }
    if (!m_closing && m_shown)
        guarded([this] { writeLayout(); })();
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whichever other windows are still open.
    QCoreApplication::quit();
}

void TMainFrm::writeLayout()
{
    IniFile ini(db().iniPath());
    const QSize size = layout::boundWindowSize(this->size(), minimumSize(),
                                               screen() ? screen()->availableGeometry().size() : QSize());
    ini.writeInteger(kCommon, QStringLiteral("Width"), size.width());
    ini.writeInteger(kCommon, QStringLiteral("Height"), size.height());
    for (int c = 1; c < GridColumns::kCount; ++c)
        ini.writeInteger(kCommon, QStringLiteral("Width%1").arg(c), layout::boundColumnWidth(m_columns->width(c)));
    ini.writeInteger(kCommon, QStringLiteral("NavWidth"),
                     layout::boundNavWidth(tvNavTree->isHidden() ? m_navWidth : tvNavTree->width(), size.width()));
    ini.writeBool(kCommon, QStringLiteral("NavVisible"), actNavigator->isChecked());
    ini.writeInteger(kCommon, QStringLiteral("FontSize"), layout::boundFontSize(fontSize()));
    if (actRight->isChecked())
        ini.writeInteger(kCommon, QStringLiteral("Details"), 2);
    else if (actBottom->isChecked())
        ini.writeInteger(kCommon, QStringLiteral("Details"), 1);
    else if (actHide->isChecked())
        ini.writeInteger(kCommon, QStringLiteral("Details"), 0);
}

// ---------------------------------------------------------------- layout and fonts

void TMainFrm::actRightExecute()
{
    if (actRight->isChecked()) {
        Splitter3->setOrientation(Qt::Horizontal);
        Splitter2->setOrientation(Qt::Vertical);
        // At the side the details take a share of a widened window (a wide screen has room for
        // a larger picture); at the bottom the list takes all the growth.
        Splitter3->setStretchFactor(0, 3);
        Splitter3->setStretchFactor(1, 1);
        Splitter2->setStretchFactor(0, 1);
        Splitter2->setStretchFactor(1, 1);
        arrangeDetailFields(true);
        const int total = std::max(Splitter3->width(), 400);
        Splitter3->setSizes({total - 200, 200});
        const int panel = std::max(pnDetails->height(), 300);
        Splitter2->setSizes({panel - 160, 160});
    } else if (actBottom->isChecked()) {
        Splitter3->setOrientation(Qt::Vertical);
        Splitter2->setOrientation(Qt::Horizontal);
        Splitter3->setStretchFactor(0, 1);
        Splitter3->setStretchFactor(1, 0);
        Splitter2->setStretchFactor(0, 1);
        Splitter2->setStretchFactor(1, 0);
        arrangeDetailFields(false);
        const int total = std::max(Splitter3->height(), 300);
        Splitter3->setSizes({total - 200, 200});
        const int panel = std::max(pnDetails->width(), 400);
        Splitter2->setSizes({panel - 240, 240});
    }
    pnDetails->setVisible(!actHide->isChecked());
}

void TMainFrm::arrangeDetailFields(bool side)
{
    // At the side the labels stand above their fields, so a narrow panel leaves the list its
    // room; at the bottom they stand beside them. The annotation takes the height left over.
    auto *grid = static_cast<QGridLayout *>(gbDetails->layout());
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, 0);
    int row = 0;
    for (QWidget *f : std::initializer_list<QWidget *>{edAuthor, edLocation, edAnnotation}) {
        QLabel *label = nullptr;
        for (QLabel *l : gbDetails->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (l->buddy() == f)
                label = l;
        grid->removeWidget(label);
        grid->removeWidget(f);
        if (side) {
            grid->addWidget(label, row++, 0);
            grid->addWidget(f, row, 0);
        } else {
            grid->addWidget(label, row, 0, Qt::AlignLeft | (f == edAnnotation ? Qt::AlignTop : Qt::AlignVCenter));
            grid->addWidget(f, row, 1);
        }
        if (f == edAnnotation)
            grid->setRowStretch(row, 1);
        ++row;
    }
    grid->setColumnStretch(0, side ? 1 : 0);
    grid->setColumnStretch(1, side ? 0 : 1);
}

void TMainFrm::showNavigator(bool on)
{
    if (on == !tvNavTree->isHidden())
        return;
    if (!on) {
        m_navWidth = tvNavTree->width(); // the width it comes back with and that is stored
        tvNavTree->hide();
        return;
    }
    tvNavTree->show();
    const int total = Splitter1->width();
    Splitter1->setSizes({m_navWidth, std::max(total - m_navWidth, 100)});
}

int TMainFrm::fontSize() const { return MainGrid->font().pointSize(); }

void TMainFrm::applyFontSize(int points)
{
    setPointSize(MainGrid, points);
    MainGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(MainGrid->font()).height() + 6);
    for (QWidget *w : std::initializer_list<QWidget *>{tvNavTree, edAnnotation, edAuthor, edLocation})
        setPointSize(w, points);
    // The card's pages and the topic chooser's tree, once their windows exist.
    if (Program *program = Program::current()) {
        for (QWidget *owner : std::initializer_list<QWidget *>{program->UnitFrm.get(), program->TopicFrm.get()}) {
            if (!owner)
                continue;
            setPointSize(owner->findChild<QWidget *>(QStringLiteral("PageControl1")), points);
            setPointSize(owner->findChild<QWidget *>(QStringLiteral("tvTopics")), points);
        }
    }
}

void TMainFrm::actFontUpExecute()
{
    int size = fontSize();
    if (size < kMaxFont)
        ++size;
    actFontDown->setEnabled(size > kMinFont);
    actFontUp->setEnabled(size < kMaxFont);
    applyFontSize(size);
}

void TMainFrm::actFontDownExecute()
{
    int size = fontSize();
    if (size > kMinFont)
        --size;
    actFontDown->setEnabled(size > kMinFont);
    actFontUp->setEnabled(size < kMaxFont);
    applyFontSize(size);
}

// ---------------------------------------------------------------- list commands

void TMainFrm::showDocumentCount()
{
    const store::Dataset &docs = db().myDocs;
    sbPanels[0]->setText(QStringLiteral("Документов: ") + QString::number(docs.isOpen() ? docs.recordCount() : 0));
}

QString TMainFrm::statusText() const { return sbPanels[0]->text(); }

bool TMainFrm::isInSelection(qint64 id) const
{
    const TSelectionForm *selection = ui::shared().selectionForm;
    return selection && selection->IsInSelection(id);
}

TSelectionForm &TMainFrm::selectionForm()
{
    if (!ui::shared().selectionForm)
        ui::shared().selectionForm = new TSelectionForm(&db(), this); // it leaves the registry when destroyed
    return *ui::shared().selectionForm;
}

void TMainFrm::miSelectClick()
{
    const store::Dataset &docs = db().myDocs;
    if (!docs.isOpen() || docs.isEmpty())
        return;
    TSelectionForm &selection = selectionForm();
    selection.AddToSelection(docs.value(QStringLiteral("id")).toString());
    selection.show();
}

void TMainFrm::miRemoveFromClick()
{
    const store::Dataset &docs = db().myDocs;
    if (!docs.isOpen() || docs.isEmpty())
        return;
    selectionForm().RemoveFromSelection(docs.value(QStringLiteral("id")).toLongLong());
}

void TMainFrm::miSelectAllClick()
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

void TMainFrm::actSelectExecute()
{
    TSelectionForm &selection = selectionForm();
    selection.show();
    selection.raise();
    selection.activateWindow();
}

void TMainFrm::PopupMenu1Popup()
{
    const store::Dataset &docs = db().myDocs;
    const bool member = docs.isOpen() && !docs.isEmpty() && isInSelection(docs.value(QStringLiteral("id")).toLongLong());
    miRemoveFrom->setVisible(member);
    miSelect->setVisible(!member);
}

void TMainFrm::N2Click()
{
    if (db().myDocs.isOpen() && !db().myDocs.isEmpty())
        OpenCard();
}

void TMainFrm::N1Click()
{
    if (db().myDocs.isOpen() && !db().myDocs.isEmpty())
        OpenViewer();
}

void TMainFrm::OpenCard() { emit cardRequested(); }

void TMainFrm::OpenViewer()
{
    emit viewerRequested();
    if (TPreviewFrm *viewer = ui::shared().previewFrm) {
        viewer->setBrowsedList(db().myDocs, false);
        viewer->exec();
    }
}

void TMainFrm::deleteCurrentDocument() { db().DeleteDocument(); }

void TMainFrm::miDeleteClick()
{
    store::Dataset &docs = db().myDocs;
    if (!docs.isOpen() || docs.isEmpty())
        return;
    const QMessageBox::StandardButton answer = Dialogs::instance().messageBox(
        QStringLiteral("Вы действительно хотите удалить фотодокумент?"), QStringLiteral("Удаление"),
        Dialogs::Icon::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No); // Enter never deletes
    if (answer != QMessageBox::Yes)
        return;
    const QModelIndexList rows = MainGrid->selectionModel()->selectedRows();
    if (rows.size() < 2) {
        deleteCurrentDocument();
        return;
    }
    // The selected rows by id: positions shift while rows go.
    QList<QVariant> ids;
    const int idColumn = docs.fieldIndex(QStringLiteral("id"));
    for (const QModelIndex &r : rows)
        ids << docs.valueAt(r.row(), idColumn);
    MainGrid->setUpdatesEnabled(false);
    const auto restore = qScopeGuard([this] { MainGrid->setUpdatesEnabled(true); });
    for (const QVariant &id : ids)
        if (docs.locate(QStringLiteral("id"), id))
            deleteCurrentDocument();
}

void TMainFrm::MainGridTitleClick(int column)
{
    QHeaderView *header = MainGrid->horizontalHeader();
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

void TMainFrm::MainGridSortMarkingChanged()
{
    if (m_sortColumn < 0)
        return;
    db().myDocs.setLocalOrder(
        navigator::titleOrder(QLatin1String(GridColumns::specs()[size_t(m_sortColumn)].field), m_sortAscending));
}

void TMainFrm::SelectNavigatorUnit(const QString &fond, const QString &opis, const QString &unit)
{
    // The document just saved stays the current row once the list shows its unit.
    store::Dataset &docs = db().myDocs;
    const QVariant id = docs.isOpen() && !docs.isEmpty() ? docs.value(QStringLiteral("id")) : QVariant();
    m_navigator->SelectNavigatorUnit(fond, opis, unit);
    if (!id.isNull() && docs.isOpen())
        docs.locate(QStringLiteral("id"), id);
}

// ---------------------------------------------------------------- help, about, search

void TMainFrm::actHelpExecute()
{
    showHelpTopic(this, db().ProgramDir, kHelpTopic);
}

void TMainFrm::actAboutExecute()
{
    TAboutFrm about(this);
    about.exec();
}

void TMainFrm::actRefreshExecute()
{
    if (db().myDocs.isOpen())
        db().myDocs.refresh();
}

void TMainFrm::actOpisExecute()
{
    publish::PrintInventory(this, db(), CurrentFond, CurrentOpis);
}

void TMainFrm::actAdvSearchExecute()
{
    Program *program = Program::current();
    std::unique_ptr<TAdvSearchForm> own;
    TAdvSearchForm *form = program && program->AdvSearchForm ? program->AdvSearchForm.get() : nullptr;
    if (!form) {
        own = std::make_unique<TAdvSearchForm>(this);
        form = own.get();
    }
    form->setDataModule(db());
    form->adjustSize();
    ui::centreOver(*form, *this);
    if (form->exec() == QDialog::Accepted)
        showDocumentCount();
}

void TMainFrm::MainGridFind()
{
    if (!m_gridModel)
        return;
    if (!m_findForm) {
        m_findForm = new TListFindForm(this);
        m_findForm->findNext = [this](const QString &text) { return findInGrid(text); };
    }
    ui::centreOver(*m_findForm, *this);
    m_findForm->exec();
}

bool TMainFrm::findInGrid(const QString &text)
{
    QList<int> columns;
    const QHeaderView *header = MainGrid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) // as shown, after the user moved columns
        if (const int c = header->logicalIndex(visual); !header->isSectionHidden(c))
            columns << c;
    const int start = MainGrid->currentIndex().isValid() ? MainGrid->currentIndex().row() : -1;
    const int row = listfind::nextRow(*m_gridModel, columns, start, text);
    if (row < 0) {
        Dialogs::instance().message(QStringLiteral("Текст «%1» не найден.").arg(text), QStringLiteral("Поиск"),
                                    Dialogs::Icon::Information);
        return false;
    }
    MainGrid->selectionModel()->setCurrentIndex(m_gridModel->index(row, std::max(MainGrid->currentIndex().column(), 0)),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    MainGrid->scrollTo(MainGrid->currentIndex());
    return true;
}

bool TMainFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == MainGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { N2Click(); })();
            return true;
        }
    }
    if (watched == pnImage && event->type() == QEvent::Resize && !m_thumbnail.isNull()) {
        guarded([this] { fitPreview(); })();
        return false;
    }
    if (watched == imgPreview && event->type() == QEvent::MouseButtonRelease) {
        guarded([this] { N1Click(); })();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
