#pragma once

#include "store/Dataset.h"

#include <QDialog>

#include <functional>

class QAction;
class QActionGroup;
class QLabel;
class QStatusBar;
class QTableView;
class QToolBar;
class QToolButton;
class TDBMod;
namespace store {
class DatasetModel;
}

// The selection window: one list of documents gathered during a run, kept while the window is
// hidden, saved to and read from selection files, and published from here.
class TSelectionForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSelectionForm)
public:
    // db: the data module to work on (the running program's when null).
    explicit TSelectionForm(TDBMod *db = nullptr, QWidget *parent = nullptr);
    ~TSelectionForm() override;

    // The selected documents, each once; closed while the selection is empty.
    store::Dataset mySelect;

    // Appends one id or an ids text ("12, 7") and re-reads the list. Throws for text that is not
    // an ids text; the selection is then left as it was.
    void AddToSelection(const QString &ids);
    // Removes one occurrence of the id (an id never matches inside a longer number).
    void RemoveFromSelection(qint64 id);
    bool IsInSelection(qint64 id) const;

    const QString &idsText() const { return m_ids; }
    const QString &title() const { return m_title; }
    const QString &filePath() const { return m_filePath; }
    bool isSaved() const { return m_saved; }
    QString panelText(int panel) const;

    // Shows the image viewer over the selection's list, from its current document; linked by the
    // program block. The count is shown again when the viewer returns.
    std::function<void()> showViewer;

    // ---- handlers
    void actNewExecute();
    void actOpenExecute();
    // True when the selection file was written.
    bool actSaveExecute();
    void actPrintExecute();
    void actExportExecute();
    void actDocsExecute();
    void actDocwImgExecute();
    void actFilesExecute();
    void actGalleryExecute();
    void actRemoveExecute();
    void grSelectionDblClick();
    void grSelectionTitleClick(int column);
    // The grid's find dialog: the next row, after the current one and round again, that shows the
    // text in any column, without regard to case.
    void actFindExecute();

    QToolBar *ToolBar1;
    QAction *actNew, *actOpen, *actSave, *actPrint, *actExport, *actDocs, *actDocwImg, *actFiles, *actGallery,
        *actRemove, *actFind;
    QActionGroup *exportKinds;
    QToolButton *btnExport;
    QTableView *grSelection;
    QStatusBar *sbSelStatus;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Esc asks the close question too.
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createActions();
    void createToolbar();
    void createGrid();
    void createStatusBar();
    // Makes the ids text the selection's and re-reads the list; on a failure nothing changes.
    void setIds(const QString &ids);
    void showCount();
    // Asks whether to save an unsaved selection; false when the user wanted a save that wrote
    // nothing, so the command that asked stops.
    bool saveBeforeReplacing();
    // The export kind the drop-down button repeats.
    void chooseExportKind(QAction *kind);
    // The HTML list of the selection, with or without thumbnails (the reports write it).
    void writeDocumentList(bool withImages);
    void requireDocuments() const;
    void fitColumns();

    TDBMod &m_db;
    store::DatasetModel *m_model = nullptr;
    QLabel *m_panels[2] = {};
    QAction *m_exportKind = nullptr;
    QString m_ids;
    QString m_title;
    QString m_filePath;
    bool m_saved = false;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    QString m_lastFind;
    QString m_lastFolder; // offered again by the next image export
};
