/*
 * Paints an animated passage from one pixmap to another on top of its parent widget. play sizes
 * the overlay to the parent, shows it above everything else and runs a 0-to-1 animation whose
 * value triggers a repaint on each step. paintEvent asks viewer::transitionFrame where, how opaque
 * and how clipped each pixmap is at that progress. When the animation finishes, stop hides the
 * overlay and releases both pixmaps.
 */
#include "viewer/forms/Transitions.h"

#include "viewer/ViewerRules.h"

#include <QPainter>

TransitionOverlay::TransitionOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TransitionOverlay"));
    // Mouse events pass through to the view below, and the overlay paints every pixel itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, &TransitionOverlay::stop);
}

void TransitionOverlay::play(const QPixmap &from, const QPixmap &to, int effect, int durationMs)
{
    // A running transition is cut off, so the new one starts from progress 0.
    m_animation.stop();
    m_from = from;
    m_to = to;
    m_effect = effect;
    m_progress = 0.0;
    // Set at play time, so the overlay covers the parent even after the parent was resized.
    setGeometry(parentWidget()->rect());
    raise();
    show();
    m_animation.setDuration(durationMs);
    m_animation.start();
}

void TransitionOverlay::stop()
{
    m_animation.stop();
    hide();
    m_from = {};
    m_to = {};
}

void TransitionOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const viewer::TransitionFrame frame = viewer::transitionFrame(m_effect, m_progress, size());
    if (frame.fromOpacity > 0) {
        painter.setOpacity(frame.fromOpacity);
        painter.drawPixmap(frame.fromOffset, m_from);
    }
    // An empty clip means the new picture is not yet visible.
    if (frame.toOpacity > 0 && !frame.toClip.isEmpty()) {
        painter.setOpacity(frame.toOpacity);
        painter.setClipRegion(frame.toClip);
        painter.drawPixmap(frame.toOffset, m_to);
    }
}
