#include "ui/ScreenFit.h"

#include "store/Layout.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

// The frame the window system adds must fit too. Before a window was first framed its frame is
// not known; one of a title bar's height is kept free for it (a window manager frames the window
// after it was placed, and a screen-high window would lose its bottom edge under the screen's).
QMargins frameOf(const QWidget &window)
{
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    if (frame == inner && !(window.windowFlags() & Qt::FramelessWindowHint))
        return QMargins(0, QFontMetrics(window.font()).height() + 8, 0, 0);
    return QMargins(std::max(0, inner.left() - frame.left()), std::max(0, inner.top() - frame.top()),
                    std::max(0, frame.right() - inner.right()), std::max(0, frame.bottom() - inner.bottom()));
}

} // namespace

void placeOnScreen(QWidget &window, QRect wanted)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    QRect available = screen ? screen->availableGeometry() : QRect();
    const QMargins margins = frameOf(window);
    if (available.isValid())
        available = available.marginsRemoved(margins);
    const QRect fitted = layout::fitToScreen(wanted, window.minimumSize(), available);
    window.resize(fitted.size());
    window.move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
}

namespace {

// Set on a window shown before the window system told its frame: the first move or resize after
// the frame is known fits it once more (a window manager adds its title bar after the window was
// fitted without one, pushing the bottom of a screen-high window off the screen).
const char *const kFrameUnknown = "screenFitFrameUnknown";

bool hasFrame(const QWidget &window) { return window.frameGeometry() != window.geometry(); }

void fitWithFrame(QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A least size given in pixels gives way to a smaller screen.
    const QRect available = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    const QSize least = window.minimumSize().boundedTo(available.marginsRemoved(frame).size());
    if (least != window.minimumSize())
        window.setMinimumSize(least);
    if (!available.contains(window.geometry().marginsAdded(frame)))
        placeOnScreen(window, window.geometry());
}

// Only a window still waiting for its frame (the window manager frames it, moves it and activates
// it): one moved later by hand may lie partly off the screen on purpose.
void fitOnceFramed(QWidget &window)
{
    if (!window.property(kFrameUnknown).toBool() || !hasFrame(window))
        return;
    window.setProperty(kFrameUnknown, false);
    fitWithFrame(window);
}

class ScreenKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::WindowActivate) ||
            !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow() || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return false;
        if (type != QEvent::Show) {
            fitOnceFramed(*window);
            return false;
        }
        switch (window->windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Tool:
            break;
        default:
            return false; // menus, tooltips, the splash
        }
        // The show event comes before the window system maps the window: fitted now, it never
        // appears larger than the screen.
        const bool frameUnknown = !hasFrame(*window) && !(window->windowFlags() & Qt::FramelessWindowHint);
        window->setProperty(kFrameUnknown, frameUnknown);
        fitWithFrame(*window);
        // The window manager may tell the frame after the window's last move and activation:
        // look again a few times while it is new.
        if (frameUnknown)
            for (const int ms : {100, 300, 1000})
                QTimer::singleShot(ms, window, [window] { fitOnceFramed(*window); });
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
