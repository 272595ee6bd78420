#pragma once

#include <QObject>
#include <QList>
#include <QString>
#include <QVariant>

class GridColumns;
class QAbstractItemView;
class QEvent;
class TDBMod;
class TListFindForm;
class TMainFrm;
class TSelectionForm;

namespace store {
class DatasetModel;
}

// The main window's list of documents: the grid over the documents dataset, kept on the
// dataset's current row; its context menu with the commands on the listed documents (card,
// picture, selection, deletion); the order by a column title; and the find dialog (F3). It builds
// the grid and the menu into the main window's fields (MainGrid, PopupMenu1 and its items).
class DocumentList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DocumentList)
public:
    explicit DocumentList(TMainFrm &form);

    // Puts the grid over the data module's documents; from then on the grid's current row and the
    // dataset's move together, and the row commands follow the listed rows.
    void connectDataModule(TDBMod &db);
    // Both exist once the data module is connected.
    store::DatasetModel &model() const { return *m_gridModel; }
    GridColumns &columns() const { return *m_columns; }
    // Another view of the same rows (the mosaic) gets the grid's context menu, Enter (the card),
    // a double click (the card), Del and F3.
    void attachView(QAbstractItemView &view);

    // ---- the context menu
    // "Удалить из подборки" shows in place of "Добавить в подборку" for a document already in
    // the selection.
    void PopupMenu1Popup();
    void N2Click();
    void N1Click();
    // Deletes the chosen rows (the current one when fewer than two are chosen) after asking.
    void miDeleteClick();
    // The question before deleting count documents: the one-row text for one, else «Удалить N
    // фотодокументов?» with the noun in the form the number asks for.
    static QString deleteQuestion(int count);
    // The selection: the chosen rows (or the current one), the whole list, and the selection window.
    void miSelectClick();
    void miRemoveFromClick();
    void miSelectAllClick();
    void actSelectExecute();

    // A click on a column title: moves the sort marker and re-sorts the list.
    void MainGridTitleClick(int column);
    void MainGridSortMarkingChanged();
    // The list's find dialog: finds the next row whose shown text contains what is typed.
    void MainGridFind();
    bool findInGrid(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDBMod &db() const;
    void createGrid();
    void createListMenu();
    void syncGridToDataset();
    // The commands on the current row are greyed while the list is empty.
    void updateRowCommands();
    bool isInSelection(qint64 id) const;
    // The ids of the rows chosen in the grid, in the list's order; the current row's id alone
    // when fewer than two are chosen; none on an empty list.
    QList<QVariant> chosenIds() const;
    // The program's selection window, made here when the program has none (a window alone).
    TSelectionForm &selectionForm();
    void deleteCurrentDocument();

    TMainFrm &m_form;
    store::DatasetModel *m_gridModel = nullptr;
    GridColumns *m_columns = nullptr; // the grid's
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    TListFindForm *m_findForm = nullptr;
    bool m_syncing = false;
    QAbstractItemView *m_otherView = nullptr;
};
