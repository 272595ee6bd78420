#pragma once

#include <QObject>

class TMainFrm;

// The main window's layout, kept in Vorlan.ini (section COMMON) between sessions: the window's
// size, the list's column widths, the navigator's width and whether it shows, the place of the
// details panel, the list's font size and whether the list shows as the mosaic of thumbnails.
// With them, the commands that change them here: the navigator shown and hidden (it comes back
// at its last width), the font made larger and smaller, and the first choice of the details'
// place by the screen's shape.
class WindowLayout final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowLayout)
public:
    explicit WindowLayout(TMainFrm &form);

    // Every value is bounded when read and when written, so a hand-edited file never breaks the
    // window.
    void readLayout();
    void writeLayout();

    // When Vorlan.ini named no place for the details: at the side of a wide screen, at the bottom
    // of another.
    void chooseDetailsPlace();
    void showNavigator(bool on);

    int fontSize() const;
    // Gives the size to the list and its companions.
    void applyFontSize(int points);
    void actFontUpExecute();
    void actFontDownExecute();

private:
    TMainFrm &m_form;
    int m_navWidth; // the navigator's width when it was last shown
};
