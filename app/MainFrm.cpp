#include "app/MainFrm.h"

#include "app/Dialogs.h"
#include "app/Program.h"
#include "store/DBMod.h"

#include <QCloseEvent>
#include <QTimer>

TMainFrm::TMainFrm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(applicationTitle());
    setMinimumSize(700, 450);
    resize(787, 570);
}

TDBMod &TMainFrm::db() const { return *Program::instance().DBMod; }

void TMainFrm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TMainFrm::FormShow()
{
    if (db().ConnectFailed) {
        m_closing = true;
        Dialogs::instance().message(
            QStringLiteral("Не удается подключиться к базе данных. Дальнейшая работа невозможна!"),
            QStringLiteral("Внимание"), Dialogs::Icon::Error);
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
}

void TMainFrm::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
}
