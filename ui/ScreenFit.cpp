#include "ui/ScreenFit.h"

#include "store/Layout.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ui {

void placeOnScreen(QWidget &window, QRect wanted)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    QRect available = screen ? screen->availableGeometry() : QRect();
    // The frame the window system adds (none before the window was first shown) must fit too.
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QMargins margins(std::max(0, inner.left() - frame.left()), std::max(0, inner.top() - frame.top()),
                           std::max(0, frame.right() - inner.right()), std::max(0, frame.bottom() - inner.bottom()));
    if (available.isValid())
        available = available.marginsRemoved(margins);
    const QRect fitted = layout::fitToScreen(wanted, window.minimumSize(), available);
    window.resize(fitted.size());
    window.move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}

namespace {

class ScreenKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The show event comes before the window system maps the window: fitted now, it never
        // appears larger than the screen.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return false;
        switch (window->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Tool:
            break;
        default:
            return false; // menus, tooltips, the splash
        }
        const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return false;
        // A least size given in pixels gives way to a smaller screen.
        const QRect available = screen->availableGeometry();
        const QSize frame = window->frameGeometry().size() - window->geometry().size();
        const QSize least = window->minimumSize().boundedTo(available.size() - frame);
        if (least != window->minimumSize())
            window->setMinimumSize(least);
        if (!available.contains(window->frameGeometry()))
            placeOnScreen(*window, window->geometry());
        return false;
    }
};

} // namespace

void keepWindowsOnScreen()
{
    static ScreenKeeper *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new ScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}

void centreOver(QWidget &window, const QWidget &over)
{
    QRect wanted(QPoint(), window.size());
    wanted.moveCenter(over.geometry().center());
    placeOnScreen(window, wanted);
}

} // namespace ui
