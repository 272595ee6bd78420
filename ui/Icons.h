#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// Icons by their freedesktop names (document-new, scanner, document-print, ...): from the
// desktop's icon theme when it has them, else drawn by the program itself, so every button and
// menu item has its picture on any desktop, or on none.
namespace ui {

// Gives Qt an installed icon theme when the platform names none (a bare X server, the
// offscreen platform, a window manager without a desktop): the first of kIconThemes found in
// the theme search paths. A theme the desktop named is kept. Returns the theme in use.
QString chooseIconTheme();
inline const QStringList kIconThemes{QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("gnome"),
                                     QStringLiteral("Tango")};

// The theme's icon of that name when the theme has it at toolbar sizes, else the drawn one.
QIcon themeIcon(const QString &name);

// The program's own drawing of that name; a null icon for a name it does not draw.
QIcon drawnIcon(const QString &name);
// The names drawnIcon draws.
QStringList drawnIconNames();

} // namespace ui
