#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace testkeys {

// Alt and a letter as a Russian keyboard sends them to the focused widget: the Cyrillic capital's
// code, the small letter's text. A button pressed by its letter shows the press for a moment
// before it acts: `settleMs` waits for that.
inline void altLetter(QChar letter, int settleMs = 0)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        focus = QApplication::activeWindow();
    QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(letter.toUpper().unicode()), QString(letter.toLower()),
                        Qt::AltModifier);
    if (settleMs > 0)
        QTest::qWait(settleMs);
    QApplication::processEvents();
}

} // namespace testkeys
