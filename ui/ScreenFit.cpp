#include "ui/ScreenFit.h"

#include "store/Layout.h"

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

void centreOver(QWidget &window, const QWidget &over)
{
    QRect wanted(QPoint(), window.size());
    wanted.moveCenter(over.geometry().center());
    placeOnScreen(window, wanted);
}

} // namespace ui
