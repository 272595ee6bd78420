#pragma once

#include <QRect>
#include <QSize>

// Bounds for the window layout kept in Vorlan.ini. The file may hold anything (edited by hand,
// written by another screen, damaged), so every value is bounded before the window uses it and
// before it is written back.
namespace layout {

// The font sizes the View menu steps through.
inline constexpr int kMinFontSize = 8;
inline constexpr int kMaxFontSize = 13;
int boundFontSize(int points);

// At least the window's minimum size, at most the screen's available area (the minimum wins on
// a screen smaller than it). An empty screen size bounds nothing from above.
QSize boundWindowSize(QSize wanted, QSize minimum, QSize screen);

// A window's place on the screen it opens on: its size bounded as boundWindowSize does, then
// moved (never resized further) so the whole window lies inside the available area. A size and
// place kept from a larger screen, or a window centred over one that sits near an edge, so never
// opens partly or wholly off the screen. An empty available area changes only the size's minimum.
QRect fitToScreen(QRect wanted, QSize minimum, QRect available);

// A list column's stored width.
inline constexpr int kMinColumnWidth = 5;
inline constexpr int kMaxColumnWidth = 3000;
int boundColumnWidth(int width);

// The navigator's width: at least kMinNavWidth, at most two thirds of the window.
inline constexpr int kMinNavWidth = 50;
int boundNavWidth(int width, int windowWidth);

} // namespace layout
