/*
 * Keeps a tree view from choosing a current node by itself and, when range selection is off, turns
 * Shift selections into single-node ones. focusInEvent lets the base class take the focus but
 * quietly undoes any current index it sets when there was none before. selectionCommand rewrites
 * the flags the base class picks for a click or key, reading Shift and Ctrl from the event that
 * caused it.
 */
#include "ui/TreeView.h"

#include <QGuiApplication>
#include <QInputEvent>
#include <QSignalBlocker>

TTreeView::TTreeView(QWidget *parent) : QTreeView(parent) {}

void TTreeView::focusInEvent(QFocusEvent *event)
{
    QItemSelectionModel *selection = selectionModel();
    // With a current node already set, or no selection model to guard, the base behaviour is kept
    // unchanged.
    if (!selection || selection->currentIndex().isValid()) {
        QTreeView::focusInEvent(event);
        return;
    }
    // Nobody hears of the node the base class would make current, and it is taken back.
    {
        const QSignalBlocker quiet(selection);
        QTreeView::focusInEvent(event);
        selection->clearCurrentIndex();
    }
    // With the selection model's signals blocked the view was not told of the change, so the
    // viewport is redrawn by hand.
    viewport()->update();
}

QItemSelectionModel::SelectionFlags TTreeView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags flags = QTreeView::selectionCommand(index, event);
    // With range selection on, or when the base class would change nothing, its flags stand as
    // they are.
    if (m_rangeSelection || flags == QItemSelectionModel::NoUpdate)
        return flags;
    // Calls without an event, or with an event that carries no modifiers, fall back to the keys
    // held at this moment.
    Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    if (event) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            modifiers = static_cast<const QInputEvent *>(event)->modifiers();
            break;
        default:
            break;
        }
    }
    if (!(modifiers & Qt::ShiftModifier))
        return flags;
    // Shift never spans a range: with Ctrl it toggles one node, alone it selects one.
    const QItemSelectionModel::SelectionFlags rows = selectionBehavior() == SelectRows ? QItemSelectionModel::Rows
                                                                                         : QItemSelectionModel::NoUpdate;
    if (modifiers & Qt::ControlModifier)
        return QItemSelectionModel::Toggle | rows;
    return QItemSelectionModel::ClearAndSelect | rows;
}
