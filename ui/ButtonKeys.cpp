#include "ui/ButtonKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScopedValueRollback>

void EnterPressesFocusedButton::install()
{
    if (!qApp || qApp->findChild<EnterPressesFocusedButton *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new EnterPressesFocusedButton(qApp));
}

bool EnterPressesFocusedButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Plain Enter only (the keypad's comes with its modifier); a held key presses once.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
        return false;
    auto *button = qobject_cast<QAbstractButton *>(watched);
    // Check boxes and radio buttons keep Qt's meaning of Enter (the dialog's default button).
    if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
        return false;
    if (!button->hasFocus() || !button->isEnabled() || !button->isVisible())
        return false;
    button->click();
    return true;
}

void ShiftF10OpensContextMenu::install()
{
    if (!qApp || qApp->findChild<ShiftF10OpensContextMenu *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new ShiftF10OpensContextMenu(qApp));
}

void ShiftF10OpensContextMenu::openAtCurrentItem(QWidget *widget, Qt::KeyboardModifiers modifiers)
{
    QPoint at;
    QPoint global;
    if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
        // A list's menu belongs to its current row; the point is the viewport's, as a click's is.
        const QRect item = view->visualRect(view->currentIndex());
        const QRect shown = view->viewport()->rect();
        at = item.intersects(shown) ? item.intersected(shown).center() : shown.center();
        global = view->viewport()->mapToGlobal(at);
    } else {
        at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        if (!widget->rect().contains(at))
            at = widget->rect().center();
        global = widget->mapToGlobal(at);
    }
    const QScopedValueRollback sending(m_sending, true);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, global, modifiers);
    QApplication::sendEvent(widget, &menu);
}

bool ShiftF10OpensContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (m_sending)
        return false;
    if (event->type() == QEvent::ContextMenu) {
        // The Menu key's menu in a list: at the current row, kept inside the list.
        auto *menu = static_cast<QContextMenuEvent *>(event);
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (menu->reason() != QContextMenuEvent::Keyboard || !view)
            return false;
        openAtCurrentItem(view, menu->modifiers());
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier || key->isAutoRepeat())
        return false;
    // Once, for the widget the key was sent to: the filter sees the event again as it goes up.
    QWidget *focus = QApplication::focusWidget();
    if (watched != focus || !focus->isEnabled() || QApplication::activePopupWidget())
        return false;
    openAtCurrentItem(focus, key->modifiers());
    return true;
}
