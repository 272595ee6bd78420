#pragma once

#include <QDialog>

class QLabel;

// The wait window shown during long operations on the GUI thread.
class TPlzWaitFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPlzWaitFrm)
public:
    explicit TPlzWaitFrm(QWidget *parent = nullptr);

    QLabel *lblMessage;
};

// Shows the wait window with a message for the life of the object: painted before the work
// starts, hidden on every way out of the scope.
class WaitNotice
{
public:
    WaitNotice(TPlzWaitFrm &window, const QString &message);
    ~WaitNotice();
    WaitNotice(const WaitNotice &) = delete;
    WaitNotice &operator=(const WaitNotice &) = delete;

private:
    TPlzWaitFrm &m_window;
};
