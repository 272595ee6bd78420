#include "ui/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QRadioButton>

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

bool ShiftF10OpensContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier || key->isAutoRepeat())
        return false;
    // Once, for the widget the key was sent to: the filter sees the event again as it goes up.
    QWidget *focus = QApplication::focusWidget();
    if (watched != focus || !focus->isEnabled() || QApplication::activePopupWidget())
        return false;
    // Where the Menu key puts it: at the widget's current item (a list's current row).
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at), key->modifiers());
    QApplication::sendEvent(focus, &menu);
    return true;
}
