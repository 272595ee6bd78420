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
