#pragma once

#include <QObject>

// Enter on a focused button presses it, in every window. Qt presses a focused push button on
// Enter only when it is an "auto default" button, and our dialogs turn that off on purpose (so
// Enter in a tree or an edit box does not close them); without this, Enter on a focused ОК did
// nothing, and only Space pressed it. Installed once on the application.
class EnterPressesFocusedButton final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs one filter on the application (again: nothing more happens).
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Shift+F10 opens the context menu of the focused widget, as the Menu key does: Qt gives that
// key a context menu, but not Shift+F10, the key of keyboards without one. A list's menu, by
// either key, opens at its current row, and inside the list when that row is scrolled out of
// sight or there is none (Qt would put it beyond the list's edge). Installed once on the
// application.
class ShiftF10OpensContextMenu final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openAtCurrentItem(QWidget *widget, Qt::KeyboardModifiers modifiers);
    bool m_sending = false; // the menu event sent here passes the filter untouched
};
