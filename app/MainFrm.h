#pragma once

#include <QKeySequence>
#include <QMainWindow>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class QTreeView;
class TDBMod;
class Navigator;
class SearchBar;
class DocumentList;
class DetailsPanel;
class MainStatusBar;
class WindowLayout;
class ThumbnailMosaic;

namespace store {
class DatasetModel;
}

// The main window: navigator tree, toolbar with the search controls, the document list, the
// details panel and the status bar; the main menu and the list's context menu. The window holds
// its widgets and actions and the commands of its main menu; its parts (each in a file of its
// own) build and drive the rest: Navigator, SearchBar, DocumentList (the list and its context
// menu), DetailsPanel, MainStatusBar and WindowLayout (what Vorlan.ini keeps between sessions).
class TMainFrm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainFrm)
public:
    explicit TMainFrm(QWidget *parent = nullptr);
    ~TMainFrm() override;

    // The data module: the program's unless another was given (tests, tools).
    void setDataModule(TDBMod &db) { m_db = &db; }
    TDBMod &db() const;

    // The navigator position.
    QString CurrentFond;
    QString CurrentOpis;
    QString CurrentUnit;

    // ---- areas
    QToolBar *TopPanel;
    QToolButton *btnNewDoc;
    QToolButton *btnNewFile;
    QToolButton *btnNewScanner;
    QSplitter *Splitter1;
    QTreeView *tvNavTree;
    QSplitter *Splitter3;
    QTableView *MainGrid;
    // The list shows as the grid or as the mosaic of thumbnails («Вид» → «Миниатюры»).
    QStackedWidget *pnList;
    ThumbnailMosaic *lvThumbnails;
    QWidget *pnDetails;
    QSplitter *Splitter2;
    QGroupBox *gbDetails;
    QLineEdit *edAuthor;
    QLineEdit *edLocation;
    QPlainTextEdit *edAnnotation;
    QLabel *pnImage;
    QLabel *imgPreview;
    QStatusBar *sbStatus;
    std::array<QLabel *, 3> sbPanels{};
    QLabel *sbServer; // the server in use, when the catalogue has several

    // ---- actions, in the order of the menu
    QAction *actNewItem, *actNewFile, *actNewScanner, *actImport, *actAdvSearch, *actOpis, *actSelect,
        *actBackup, *actRestore, *actClose, *actNavigator, *actFonds, *actTopics, *actFontUp, *actFontDown, *actDetails,
        *actBottom, *actRight, *actHide, *actSetup, *actHelp, *actAbout;
    // The catalogue used before the last restore or return; the catalogues of the data folder;
    // editing after the password in view-only mode.
    QAction *actPreviousCatalogue, *actCatalogues, *actEditMode;
    // Re-reads the list from the catalogue, staying on the current document: what other
    // workstations saved on a shared server appears.
    QAction *actRefresh;
    // The list as a mosaic of thumbnails, checked, or as the grid.
    QAction *actThumbnails;
    QActionGroup *navModeGroup;
    QActionGroup *detailsGroup;

    // ---- context menu of the list
    QMenu *PopupMenu1;
    // The navigator's context menu: the whole list and the two trees.
    QMenu *pmNavigator;
    QAction *N2, *N1, *N5, *miSelect, *miRemoveFrom, *miSelectAll, *N6, *N4, *miDelete;
    // The list's find dialog.
    QAction *actGridFind;

    Navigator &navigator() const { return *m_navigator; }
    SearchBar &searchBar() const { return *m_search; }
    DocumentList &documentList() const { return *m_list; }
    DetailsPanel &detailsPanel() const { return *m_details; }
    MainStatusBar &statusPanels() const { return *m_status; }
    WindowLayout &windowLayout() const { return *m_layout; }
    store::DatasetModel &gridModel() const;

    // The screen's size for the first choice of the details layout (tests give their own).
    std::function<QSize()> screenSize;

    // ---- handlers; those of the list, the details, the status bar and the layout hand over to
    // the part that carries them out
    void FormShow();
    void FormActivate();
    void actRightExecute();
    // Shows the list as the mosaic or as the grid, as actThumbnails is checked; the list's
    // focus goes with it.
    void actThumbnailsExecute();
    void actFontUpExecute();
    void actFontDownExecute();
    int fontSize() const;
    // Gives the size to the list and its companions.
    void applyFontSize(int points);
    void PopupMenu1Popup();
    void miDeleteClick();
    // The selection: the current document, the whole list, and the selection window.
    void miSelectClick();
    void miRemoveFromClick();
    void miSelectAllClick();
    void actSelectExecute();
    void N2Click();
    void N1Click();
    void actHelpExecute();
    void actAboutExecute();
    void actRefreshExecute();
    void actAdvSearchExecute();
    // The photo inventory of the navigator's fond and inventory, opened in the word processor.
    void actOpisExecute();
    // The first status bar panel: "Документов: " and the list's row count.
    void showDocumentCount();
    QString statusText() const;
    void SelectNavigatorUnit(const QString &fond, const QString &opis, const QString &unit);
    // A click on a column title: moves the sort marker and re-sorts the list.
    void MainGridTitleClick(int column);
    void MainGridSortMarkingChanged();
    // The document card and the viewer for the current document (filled by their windows).
    void OpenCard();
    void OpenViewer();
    void ShowThumbnail();
    // Fills the navigator and opens the list, thumbnails and topics afresh (first showing, and
    // after the program moved to another catalogue).
    void ReloadCatalogue();
    // The list's find dialog: finds the next row whose shown text contains what is typed.
    void MainGridFind();
    bool findInGrid(const QString &text);

signals:
    void cardRequested();
    void viewerRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createToolbar();
    QWidget *createListArea();
    // Tab walks navigator, search controls, list and details, and back with Shift+Tab.
    void arrangeFocusOrder();
    void connectDataModule();

    TDBMod *m_db = nullptr;
    Navigator *m_navigator = nullptr;
    SearchBar *m_search = nullptr;
    DocumentList *m_list = nullptr;
    DetailsPanel *m_details = nullptr;
    MainStatusBar *m_status = nullptr;
    WindowLayout *m_layout = nullptr;
    bool m_shown = false;
    bool m_activated = false;
    bool m_dataConnected = false;
    bool m_closing = false; // start-up failed: the window closes without storing its layout
};

// A named action of the main window or one of its parts, with its shortcut.
QAction *newMainAction(QObject *parent, const char *name, const QString &caption, const QKeySequence &key = {});
