/*
 * Provides a fixed-size dialog holding one centred, word-wrapped label. WaitNotice puts its
 * message in that label, centres the dialog over the shared main window when one is set, and
 * forces a paint before the caller's work starts. Its destructor hides the dialog again.
 */
#include "ui/PlzWaitFrm.h"

#include "ui/Shared.h"

#include <QApplication>
#include <QLabel>

TPlzWaitFrm::TPlzWaitFrm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), lblMessage(new QLabel(this))
{
    setObjectName(QStringLiteral("PlzWaitFrm"));
    setWindowTitle(QStringLiteral("Пожалуйста подождите"));
    setFixedSize(282, 69);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry((282 - 230) / 2, (69 - 32) / 2, 230, 32);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
}

WaitNotice::WaitNotice(TPlzWaitFrm &window, const QString &message) : m_window(window)
{
    m_window.lblMessage->setText(message);
    if (QWidget *main = ui::shared().mainWindow)
        m_window.move(main->geometry().center() - m_window.rect().center());
    m_window.show();
    m_window.repaint();
    // Lets the show and paint events through without taking clicks or keys, since the work that
    // follows blocks the event loop.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitNotice::~WaitNotice() { m_window.hide(); }
