/*
 * Builds and drives the program's main window. A horizontal splitter holds the navigator tree and
 * the list area, where the grid and the thumbnail mosaic share a stacked panel above the details
 * panel. Most of the work belongs to helper objects (document list, details panel, status bar,
 * window layout, navigator, search bar), which create their widgets into this window's fields. At
 * the first showing, FormShow checks the database connection, connects the data module once, reads
 * the stored layout, asks for the access mode, reloads the catalogue and fits the columns. The
 * details place is chosen at the first activation. Closing writes the layout back unless the close
 * was forced, and then quits the application.
 */
#include "app/MainFrm.h"

#include "app/AboutFrm.h"
#include "app/AdminCommands.h"
#include "app/AdvSearchForm.h"
#include "app/DetailsPanel.h"
#include "app/DocumentList.h"
#include "app/GridColumns.h"
#include "app/MainStatusBar.h"
#include "app/Navigator.h"
#include "app/Program.h"
#include "app/SearchBar.h"
#include "app/ThumbnailMosaic.h"
#include "app/WindowLayout.h"
#include "publish/forms/ReportActions.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/Icons.h"
#include "ui/NumberEdit.h"
#include "ui/ScreenFit.h"
#include "ui/Shared.h"
#include "ui/TreeView.h"
#include "viewer/forms/PreviewFrm.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

// The help topic for the window; actHelpExecute switches to the mosaic's topic when the mosaic has
// focus.
constexpr int kHelpTopic = 1010;
constexpr int kMosaicHelpTopic = 1015;

} // namespace

// An empty key sequence leaves the action without a shortcut. The object name is copied from name
// so the action can be found by it.
QAction *newMainAction(QObject *parent, const char *name, const QString &caption, const QKeySequence &key)
{
    auto *a = new QAction(caption, parent);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    return a;
}

TMainFrm::TMainFrm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(ui::applicationTitle());
    setMinimumSize(700, 450);
    resize(787, 570);
    // The window's screen is used first, then the primary screen. The fixed 1920×1080 size applies
    // only when neither exists.
    screenSize = [this] {
        const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
        return s ? s->size() : QSize(1920, 1080);
    };

    // The actions must exist before the menus and toolbar add them. The toolbar also creates the
    // search bar, which the focus order uses later.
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
    // createListArea runs the document list and details panel builders, which fill MainGrid,
    // pnDetails and the fields listed in the focus chain.
    Splitter1->addWidget(createListArea());
    // Extra width on resizing goes to the list area; the navigator keeps its width.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({180, 600});
    setCentralWidget(Splitter1);
    m_status = new MainStatusBar(*this);
    m_layout = new WindowLayout(*this);
    // The focus order is set only after the toolbar and list area are built, since the chain uses
    // their widgets.
    arrangeFocusOrder();

    m_navigator = new Navigator(*this, *tvNavTree);
    connect(tvNavTree, &QTreeView::expanded, this,
            [this](const QModelIndex &i) { guarded([this, i] { m_navigator->tvNavTreeExpanding(i); })(); });
    connect(tvNavTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &i) { guarded([this, i] { m_navigator->tvNavTreeChange(i); })(); });
    // The model is replaced on every fill; the selection model stays.

    pmNavigator = new QMenu(this);
    pmNavigator->setObjectName(QStringLiteral("pmNavigator"));
    pmNavigator->addAction(N4);
    pmNavigator->addSeparator();
    pmNavigator->addActions({actFonds, actTopics});
    pmNavigator->addSeparator();
    pmNavigator->addAction(actRefresh);
    tvNavTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvNavTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmNavigator->popup(tvNavTree->viewport()->mapToGlobal(p)); });
}

TMainFrm::~TMainFrm() = default;

TDBMod &TMainFrm::db() const { return ui::dataModule(m_db); }

// ---------------------------------------------------------------- building

void TMainFrm::createActions()
{
    actNewItem = newMainAction(this, "actNewItem", QStringLiteral("&Новый фотодокумент ..."), QKeySequence(Qt::Key_Insert));
    actNewFile = newMainAction(this, "actNewFile", QStringLiteral("&Открыть фотодокумент ..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    actNewScanner = newMainAction(this, "actNewScanner", QStringLiteral("&Сканировать фотодокумент ..."),
                              QKeySequence(Qt::CTRL | Qt::Key_S));
    actImport = newMainAction(this, "actImport", QStringLiteral("&Импорт из папки ..."));
    actAdvSearch = newMainAction(this, "actAdvSearch", QStringLiteral("&Расширенный поиск"), QKeySequence(Qt::CTRL | Qt::Key_F));
    actOpis = newMainAction(this, "actOpis", QStringLiteral("&Печать фотоописи"));
    actSelect = newMainAction(this, "actSelect", QStringLiteral("По&дборки"));
    actBackup = newMainAction(this, "actBackup", QStringLiteral("Резервная &копия ..."));
    actRestore = newMainAction(this, "actRestore", QStringLiteral("&Восстановить из резервной копии ..."));
    actPreviousCatalogue = newMainAction(this, "actPreviousCatalogue", kPreviousCatalogueText);
    actCatalogues = newMainAction(this, "actCatalogues", QStringLiteral("Ката&логи ..."));
    actEditMode = newMainAction(this, "actEditMode", QStringLiteral("&Редактирование ..."));
    // The edit-mode command exists and is connected, but it stays out of sight.
    actEditMode->setVisible(false);
    actClose = newMainAction(this, "actClose", QStringLiteral("Вы&ход"));
    actNavigator = newMainAction(this, "actNavigator", QStringLiteral("&Навигатор"));
    actNavigator->setCheckable(true);
    actNavigator->setChecked(true);
    actFonds = newMainAction(this, "actFonds", QStringLiteral("&Фондовый"));
    actTopics = newMainAction(this, "actTopics", QStringLiteral("&Тематический"));
    // The numeric keypad's plus and minus, not the main keyboard's.
    actFontUp = newMainAction(this, "actFontUp", QStringLiteral("Шрифт &больше"),
                          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
    actFontDown = newMainAction(this, "actFontDown", QStringLiteral("Шрифт &меньше"),
                            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)));
    actDetails = newMainAction(this, "actDetails", QStringLiteral("&Подробнее"));
    actBottom = newMainAction(this, "actBottom", QStringLiteral("&Снизу"));
    actRight = newMainAction(this, "actRight", QStringLiteral("С&боку"));
    actHide = newMainAction(this, "actHide", QStringLiteral("С&крыть"));
    actSetup = newMainAction(this, "actSetup", QStringLiteral("&Параметры"));
    actHelp = newMainAction(this, "actHelp", QStringLiteral("&Справка"), QKeySequence(Qt::Key_F1));
    actRefresh = newMainAction(this, "actRefresh", QStringLiteral("&Обновить список"), QKeySequence(Qt::Key_F5));
    // F1 works anywhere in this window, not only in the widget that holds the action.
    actHelp->setShortcutContext(Qt::WindowShortcut);
    actThumbnails = newMainAction(this, "actThumbnails", QStringLiteral("М&иниатюры"), QKeySequence(Qt::CTRL | Qt::Key_T));
    actThumbnails->setCheckable(true);
    actAbout = newMainAction(this, "actAbout", QStringLiteral("&О программе"));
    // The pictures of the menu and the toolbar; the commands without one stay plain text.
    for (const auto &[action, icon] : {std::pair{actNewItem, "document-new"}, {actNewFile, "document-open"},
                                       {actNewScanner, "scanner"}, {actImport, "folder-open"},
                                       {actOpis, "document-print"}, {actSelect, "folder-documents"},
                                       {actHelp, "help-contents"}})
        action->setIcon(ui::themeIcon(QLatin1String(icon)));

    // A QActionGroup is exclusive by default, so fonds and topics are a two-way choice, with fonds
    // checked at the start.
    navModeGroup = new QActionGroup(this);
    navModeGroup->setObjectName(QStringLiteral("navModeGroup"));
    for (QAction *a : {actFonds, actTopics}) {
        a->setCheckable(true);
        navModeGroup->addAction(a);
    }
    actFonds->setChecked(true);
    detailsGroup = new QActionGroup(this);
    detailsGroup->setObjectName(QStringLiteral("detailsGroup"));
    // In an optional group, clicking the checked item would uncheck it and leave none checked.
    detailsGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *a : {actBottom, actRight, actHide}) {
        a->setCheckable(true);
        detailsGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] {
            // The action is checked again before the details panel is told, so a click on the
            // place already chosen keeps it checked.
            a->setChecked(true);
            guarded([this] { actRightExecute(); })();
        });
    }

    // Commands that their own windows will carry out: present, doing nothing yet.
    connect(actAdvSearch, &QAction::triggered, this, guarded([this] { actAdvSearchExecute(); }));
    connect(actOpis, &QAction::triggered, this, guarded([this] { actOpisExecute(); }));
    connect(actBackup, &QAction::triggered, this, guarded([this] { actBackupExecute(*this); }));
    connect(actRestore, &QAction::triggered, this, guarded([this] { actRestoreExecute(*this); }));
    connect(actPreviousCatalogue, &QAction::triggered, this, guarded([this] { actPreviousCatalogueExecute(*this); }));
    connect(actCatalogues, &QAction::triggered, this, guarded([this] { actCataloguesExecute(*this); }));
    connect(actEditMode, &QAction::triggered, this, guarded([this] { actEditModeExecute(*this); }));
    connect(actSetup, &QAction::triggered, this, guarded([this] { actSetupExecute(*this); }));
    connect(actSelect, &QAction::triggered, this, guarded([this] { actSelectExecute(); }));
    // Closing goes through closeEvent, which writes the layout and quits.
    connect(actClose, &QAction::triggered, this, &QWidget::close);
    // toggled fires on setChecked as well as on a click, so the navigator follows the action's
    // state whatever sets it.
    connect(actNavigator, &QAction::toggled, this, [this](bool on) { m_layout->showNavigator(on); });
    connect(actFonds, &QAction::triggered, this, guarded([this] { m_navigator->actFondsExecute(); }));
    connect(actTopics, &QAction::triggered, this, guarded([this] { m_navigator->actTopicsExecute(); }));
    connect(actFontUp, &QAction::triggered, this, guarded([this] { actFontUpExecute(); }));
    connect(actFontDown, &QAction::triggered, this, guarded([this] { actFontDownExecute(); }));
    connect(actHelp, &QAction::triggered, this, guarded([this] { actHelpExecute(); }));
    connect(actAbout, &QAction::triggered, this, guarded([this] { actAboutExecute(); }));
    connect(actRefresh, &QAction::triggered, this, guarded([this] { actRefreshExecute(); }));
    // toggled is used here too, so checking the action from code also switches the view.
    connect(actThumbnails, &QAction::toggled, this, guarded([this] { actThumbnailsExecute(); }));
    // These actions are added to the window itself, so their keys work wherever the focus is in
    // the window.
    addActions({actNewItem, actNewFile, actNewScanner, actAdvSearch, actFontUp, actFontDown, actHelp, actRefresh,
                actThumbnails});
}

void TMainFrm::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    QMenu *catalogue = bar->addMenu(QStringLiteral("&Каталог"));
    catalogue->setObjectName(QStringLiteral("mnuCatalogue"));
    catalogue->addActions({actNewItem, actNewFile, actNewScanner, actImport});
    catalogue->addSeparator();
    catalogue->addActions({actAdvSearch, actOpis, actSelect, actBackup, actRestore, actPreviousCatalogue, actCatalogues});
    // Runs each time before the catalogue menu opens, so the previous-catalogue item is brought up
    // to date before it is shown.
    connect(catalogue, &QMenu::aboutToShow, this, guarded([this] { updatePreviousCatalogue(*this); }));
    catalogue->addSeparator();
    catalogue->addAction(actClose);

    QMenu *view = bar->addMenu(QStringLiteral("&Вид"));
    view->setObjectName(QStringLiteral("mnuView"));
    view->addAction(actNavigator);
    view->addAction(actThumbnails);
    view->addAction(actRefresh);
    view->addSeparator();
    view->addActions({actFonds, actTopics});
    view->addSeparator();
    view->addActions({actFontUp, actFontDown});
    auto *details = new QMenu(QStringLiteral("&Подробнее"), view);
    details->setObjectName(QStringLiteral("mnuDetails"));
    details->addActions({actBottom, actRight, actHide});
    // The details place menu becomes actDetails' submenu, so the view menu shows it as a cascading
    // item.
    actDetails->setMenu(details);
    view->addAction(actDetails);

    QMenu *setup = bar->addMenu(QStringLiteral("&Настройка"));
    setup->setObjectName(QStringLiteral("mnuSetup"));
    setup->addActions({actSetup, actEditMode});
    QMenu *help = bar->addMenu(QStringLiteral("&Помощь"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->addActions({actHelp, actAbout});

    // F10 opens the first menu, as in other desktop programs; Alt and the underlined letter
    // open the others.
    auto *menuKey = newMainAction(this, "actMenuKey", QString(), QKeySequence(Qt::Key_F10));
    // Making the first menu the active action of the bar highlights it as if it were clicked; an
    // empty bar is left alone.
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
    // The toolbar cannot be dragged elsewhere.
    TopPanel->setMovable(false);
    const auto button = [this](const char *name, QAction *action, const QString &hint) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        // The button takes its hint from the action again whenever the action changes (enabled,
        // disabled), so the hint lives on the action.
        action->setToolTip(hint);
        // The default action makes the button trigger the command and follow its enabled state and
        // icon.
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
    // The search bar places its widgets on the toolbar after the separator.
    m_search = new SearchBar(*this, *TopPanel);
}

QWidget *TMainFrm::createListArea()
{
    Splitter3 = new QSplitter(Qt::Vertical);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setChildrenCollapsible(false);
    // The parts build their widgets into this window's fields.
    m_list = new DocumentList(*this);
    m_details = new DetailsPanel(*this);
    pnList = new QStackedWidget;
    pnList->setObjectName(QStringLiteral("pnList"));
    lvThumbnails = new ThumbnailMosaic;
    // The grid is page 0 and the mosaic page 1; actThumbnailsExecute switches between them by
    // widget, not by index.
    pnList->addWidget(MainGrid);
    pnList->addWidget(lvThumbnails);
    Splitter3->addWidget(pnList);
    Splitter3->addWidget(pnDetails);
    // Extra height goes to the list; the details panel keeps its height.
    Splitter3->setStretchFactor(0, 1);
    Splitter3->setStretchFactor(1, 0);
    return Splitter3;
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
                                    m_search->edYear, MainGrid, lvThumbnails, edAuthor, edLocation,
                                    edAnnotation};
    // Each widget's Tab leads to the next one in the chain.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// ---------------------------------------------------------------- the data module

void TMainFrm::connectDataModule()
{
    // This guard keeps the helpers' connections from being made twice if FormShow runs again.
    if (m_dataConnected)
        return;
    m_dataConnected = true;
    // The list first: the grid stands on the new current row before the details show it.
    m_list->connectDataModule(db());
    // The mosaic shares the list's model and the grid's selection model, so both views agree on
    // the current row.
    lvThumbnails->connectDataModule(db(), m_list->model(), *MainGrid->selectionModel());
    m_list->attachView(*lvThumbnails);
    m_details->connectDataModule(db());
    m_status->connectDataModule(db());
}

// ---------------------------------------------------------------- showing and closing

void TMainFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // FormShow runs only at the first showing.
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
    // The layout is chosen once, at the first activation after the first showing, and never while
    // the window is being closed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_shown && !m_closing && !m_activated)
        guarded([this] { FormActivate(); })();
}

void TMainFrm::FormShow()
{
    if (db().ConnectFailed) {
        // m_closing keeps the layout from being written and the activation from running. The close
        // is posted through the event loop so that it does not run inside showEvent.
        m_closing = true;
        Dialogs::instance().message(
            QStringLiteral("Не удается подключиться к базе данных. Дальнейшая работа невозможна!"),
            QStringLiteral("Внимание"), Dialogs::Icon::Error);
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    connectDataModule();
    // The layout is read before the access question. If that question is refused, m_closing keeps
    // closeEvent from writing the layout back.
    m_layout->readLayout();
    if (!askAccessMode(*this)) {
        m_closing = true; // nothing was used: the stored layout stays
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    ReloadCatalogue();
    // The columns are fitted last, after the catalogue has been loaded into the grid.
    m_list->columns().fit();
}

void TMainFrm::ReloadCatalogue()
{
    // The navigator returns to fonds mode, then the document list is reopened unfiltered, sorted
    // by fond and number.
    m_navigator->actFondsExecute();
    TDBMod &d = db();
    d.myDocs.setFilterSQL(QString());
    d.myDocs.setSortField(QStringLiteral("fond_id, fnum"));
    d.myDocs.open();
    d.MyThumbs.open();
    d.myTopics.open();
    // The details are shown once the datasets are open, so they reflect the new current row.
    m_details->showCurrentDetails();
    m_details->ShowThumbnail();
}

void TMainFrm::FormActivate()
{
    m_activated = true;
    m_layout->chooseDetailsPlace();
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
    // A forced close, or one before the first showing, leaves the stored layout as it was.
    if (!m_closing && m_shown)
        guarded([this] { m_layout->writeLayout(); })();
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, whichever other windows are still open.
    QCoreApplication::quit();
}

// ---------------------------------------------------------------- the current document

void TMainFrm::OpenCard() { emit cardRequested(); }

void TMainFrm::OpenViewer()
{
    // The signal goes out first. Then the shared viewer, if there is one, browses the document
    // list and opens modally.
    emit viewerRequested();
    if (TPreviewFrm *viewer = ui::shared().previewFrm) {
        viewer->setBrowsedList(db().myDocs, false);
        viewer->exec();
    }
}

void TMainFrm::SelectNavigatorUnit(const QString &fond, const QString &opis, const QString &unit)
{
    // The document just saved stays the current row once the list shows its unit.
    store::Dataset &docs = db().myDocs;
    // The id is taken only from an open, non-empty list. Selecting a unit reloads the list, and
    // the id is then located again so the same document stays current.
    const QVariant id = docs.isOpen() && !docs.isEmpty() ? docs.value(QStringLiteral("id")) : QVariant();
    m_navigator->SelectNavigatorUnit(fond, opis, unit);
    if (!id.isNull() && docs.isOpen())
        docs.locate(QStringLiteral("id"), id);
}

// ---------------------------------------------------------------- help, about, search

void TMainFrm::actHelpExecute()
{
    // The topic follows the focus: the mosaic's topic when the mosaic has it, the window's
    // otherwise.
    showHelpTopic(this, db().ProgramDir, lvThumbnails->hasFocus() ? kMosaicHelpTopic : kHelpTopic);
}

void TMainFrm::actThumbnailsExecute()
{
    QAbstractItemView *shown = actThumbnails->isChecked() ? static_cast<QAbstractItemView *>(lvThumbnails) : MainGrid;
    QAbstractItemView *hidden = shown == MainGrid ? static_cast<QAbstractItemView *>(lvThumbnails) : MainGrid;
    // The focus moves to the view being shown only if the view being hidden had it, so a focus
    // elsewhere stays put.
    const bool hadFocus = hidden->hasFocus();
    pnList->setCurrentWidget(shown);
    // The newly shown view scrolls to the current row, which both views share.
    if (shown->currentIndex().isValid())
        shown->scrollTo(shown->currentIndex());
    if (hadFocus)
        shown->setFocus();
}

void TMainFrm::actAboutExecute()
{
    TAboutFrm about(this);
    about.exec();
}

void TMainFrm::actRefreshExecute()
{
    // A list that is not open is left alone.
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
    // The program's form is reused when it has one. Otherwise a temporary form is made, owned by
    // own and destroyed when the method returns.
    TAdvSearchForm *form = program && program->AdvSearchForm ? program->AdvSearchForm.get() : nullptr;
    if (!form) {
        own = std::make_unique<TAdvSearchForm>(this);
        form = own.get();
    }
    // The form gets the data module on every call, then is sized to its contents and centred over
    // this window.
    form->setDataModule(db());
    form->adjustSize();
    ui::centreOver(*form, *this);
    // The document count is shown again only after an accepted search.
    if (form->exec() == QDialog::Accepted)
        showDocumentCount();
}

// ---------------------------------------------------------------- the parts' handlers

store::DatasetModel &TMainFrm::gridModel() const { return m_list->model(); }
// The handlers from here on keep their names on the window and pass the call to the helper object
// that does the work.
void TMainFrm::actRightExecute() { m_details->actRightExecute(); }
void TMainFrm::ShowThumbnail() { m_details->ShowThumbnail(); }
void TMainFrm::showDocumentCount() { m_status->showDocumentCount(); }
QString TMainFrm::statusText() const { return m_status->statusText(); }
int TMainFrm::fontSize() const { return m_layout->fontSize(); }
void TMainFrm::applyFontSize(int points) { m_layout->applyFontSize(points); }
void TMainFrm::actFontUpExecute() { m_layout->actFontUpExecute(); }
void TMainFrm::actFontDownExecute() { m_layout->actFontDownExecute(); }
void TMainFrm::PopupMenu1Popup() { m_list->PopupMenu1Popup(); }
void TMainFrm::N2Click() { m_list->N2Click(); }
void TMainFrm::N1Click() { m_list->N1Click(); }
void TMainFrm::miDeleteClick() { m_list->miDeleteClick(); }
void TMainFrm::miSelectClick() { m_list->miSelectClick(); }
void TMainFrm::miRemoveFromClick() { m_list->miRemoveFromClick(); }
void TMainFrm::miSelectAllClick() { m_list->miSelectAllClick(); }
void TMainFrm::actSelectExecute() { m_list->actSelectExecute(); }
void TMainFrm::MainGridTitleClick(int column) { m_list->MainGridTitleClick(column); }
void TMainFrm::MainGridSortMarkingChanged() { m_list->MainGridSortMarkingChanged(); }
void TMainFrm::MainGridFind() { m_list->MainGridFind(); }
bool TMainFrm::findInGrid(const QString &text) { return m_list->findInGrid(text); }
