#pragma once

#include <QTreeView>

// A tree view that never makes a node current on its own: Qt's view makes the first node
// current when it gets the focus by the keyboard (or when a dialog shows it), and a tree whose
// current node drives the list or the commands would then act on a node nobody chose.
// With rangeSelection off, Shift+click and Shift+arrow select one node as a plain click does,
// and Ctrl+click still adds one.
class TTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TTreeView(QWidget *parent = nullptr);

    void setRangeSelection(bool on) { m_rangeSelection = on; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    bool m_rangeSelection = true;
};
