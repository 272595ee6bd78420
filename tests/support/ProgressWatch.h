#pragma once

#include "ui/ProgressFrm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

// Watches the progress window of a long job as a person would: whether it came up, what it
// counted, how often the program's event loop ran while it stood, and, when asked, presses its
// «Стоп» once the bar has shown counted progress.
class ProgressWatch final : public QObject
{
public:
    // stopAt: press «Стоп» once the bar stands at this many thousandths or more; -1: never.
    explicit ProgressWatch(int stopAt = -1) : m_stopAt(stopAt)
    {
        connect(&m_timer, &QTimer::timeout, this, &ProgressWatch::look);
        m_timer.start(5);
        // A short job may be over before the timer's first look: its showing is caught as it happens.
        qApp->installEventFilter(this);
    }

    bool shown = false;
    QString caption;
    QString message;
    int highest = -1;   // the highest counted value the bar showed, in thousandths
    int looks = 0;      // times the event loop ran while the window stood
    bool pressedStop = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *window = qobject_cast<TProgressFrm *>(watched)) {
                shown = true;
                caption = window->windowTitle();
                if (!pressedStop)
                    message = window->lblMessage->text();
            }
        }
        return false;
    }

private:
    void look()
    {
        auto *window = qobject_cast<TProgressFrm *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        shown = true;
        ++looks;
        caption = window->windowTitle();
        if (!pressedStop)
            message = window->lblMessage->text();
        const bool counted = window->pbProgress->maximum() > 0;
        if (counted)
            highest = std::max(highest, window->pbProgress->value());
        if (m_stopAt >= 0 && !pressedStop && counted && window->pbProgress->value() >= m_stopAt) {
            pressedStop = true;
            QTest::mouseClick(window->btnStop, Qt::LeftButton);
        }
    }

    int m_stopAt;
    QTimer m_timer;
};
