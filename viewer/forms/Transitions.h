#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

// Plays one transition between two pictures of the same size over the widget it covers, frame
// by frame as the effect's geometry gives it, then hides itself.
class TransitionOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TransitionOverlay)
public:
    explicit TransitionOverlay(QWidget *parent);

    void play(const QPixmap &from, const QPixmap &to, int effect, int durationMs);
    void stop();
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    int effect() const { return m_effect; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_from;
    QPixmap m_to;
    int m_effect = 0;
    double m_progress = 1.0;
    QVariantAnimation m_animation;
};
