#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPixmap>
#include <QTimer>

class TransitionOverlay;

// The viewer's picture: shown at a zoom, or shrunk to the window when it is larger; dragging with
// the mouse scrolls it. A zoomed picture is drawn at once with plain sampling, then, when
// smoothing is on, redrawn a moment later with the Hermite filter (only the part in sight is
// resampled, so a 400 % zoom of a large scan costs no more than the window's size). Keys are
// left to the window around it.
class ImageView final : public QAbstractScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageView)
public:
    explicit ImageView(QWidget *parent = nullptr);

    // A null picture blanks the view (its background alone). fullSize: the picture is a smaller
    // stand-in for one of that size, shown as the whole one would be until replacePicture().
    void setPicture(const QImage &picture, QSize fullSize = {});
    // Puts the whole picture in place of its stand-in, leaving zoom, position and transition be.
    void replacePicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    bool isStandIn() const { return m_fullSize.isValid(); }
    // The size of the picture shown (of the whole one while a stand-in is shown).
    QSize pictureSize() const { return m_fullSize.isValid() ? m_fullSize : m_picture.size(); }
    void clear() { setPicture({}); }

    // The zoom shown now, in percent: the shrink to the window when that applies, else the set zoom.
    double zoom() const;
    void setZoom(double percent);
    bool autoShrink() const { return m_autoShrink; }
    void setAutoShrink(bool on);
    bool smoothing() const { return m_smoothing; }
    void setSmoothing(bool on);
    // True while the Hermite pass for the current view is pending.
    bool smoothingPending() const { return m_smoothTimer.isActive(); }
    // Runs the pending Hermite pass now.
    void smoothNow();

    // What the view shows now, for the start and end of a transition.
    QPixmap grabFrame();
    // Plays a transition from the given frame to what the view shows now.
    void playTransition(const QPixmap &from, int effect);
    bool transitionRunning() const;

signals:
    // The zoom shown changed without a zoom being set (a resize while shrinking, a new picture).
    void shownZoomChanged();
    void imageDoubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double scale() const; // zoom as a factor
    QSize scaledSize() const;
    // Where the whole scaled picture stands in the viewport.
    QRect pictureRect() const;
    void layoutChanged();
    void smoothPass();
    void samplePass();
    void dropRenderings();

    QImage m_picture;
    QSize m_fullSize; // valid while m_picture stands in for a larger picture
    double m_zoom = 100.0;
    bool m_autoShrink = true;
    bool m_smoothing = true;
    double m_lastShownZoom = -1;

    // The Hermite rendering of the part in sight, valid while nothing moved.
    QImage m_smoothed;
    QRect m_smoothedTarget;
    // The plain sampling of the part in sight, drawn until the Hermite pass is there.
    QImage m_sampled;
    QRect m_sampledTarget;
    QTimer m_smoothTimer;

    QPoint m_dragFrom;
    bool m_dragging = false;
    TransitionOverlay *m_overlay;
};
