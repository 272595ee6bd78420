#pragma once

#include <QRect>

class QWidget;

namespace ui {

// Gives a top-level window the size and place it asks for, fitted into the available area of the
// screen it opens on (window frame included), so no part of it lies off the screen.
void placeOnScreen(QWidget &window, QRect wanted);

// Centres a window over another (a dialog over the main window), fitted to the screen.
void centreOver(QWidget &window, const QWidget &over);

// From now on every window and dialog the program shows is fitted into the screen as it opens,
// whatever size it asked for (a size in pixels, or one remembered from a larger screen): a small
// screen with large text never has a window whose buttons lie off it. Popups are left alone.
void keepWindowsOnScreen();

} // namespace ui
