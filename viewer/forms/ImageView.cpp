#include "viewer/forms/ImageView.h"

#include "images/Resample.h"
#include "viewer/ViewerRules.h"
#include "viewer/forms/Transitions.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// How long the view waits, after the last move, before it smooths what is in sight.
constexpr int kSmoothDelayMs = 120;
}

ImageView::ImageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Each change restarts the single-shot timer, so smoothing runs only once moves pause for 120
    // ms.
    m_smoothTimer.setSingleShot(true);
    m_smoothTimer.setInterval(kSmoothDelayMs);
    connect(&m_smoothTimer, &QTimer::timeout, this, &ImageView::smoothPass);
    m_overlay = new TransitionOverlay(viewport());
}

void ImageView::setPicture(const QImage &picture, QSize fullSize)
{
    m_overlay->stop();
    m_picture = picture;
    // A null picture drops fullSize, so isStandIn is false for an empty view.
    m_fullSize = picture.isNull() ? QSize() : fullSize;
    layoutChanged();
}

void ImageView::replacePicture(const QImage &picture)
{
    m_picture = picture;
    m_fullSize = {};
    layoutChanged();
}

double ImageView::scale() const
{
    if (m_picture.isNull())
        return m_zoom / 100.0;
    const QSize size = pictureSize();
    const QSize room = viewport()->size();
    // Auto shrink only ever makes the picture smaller: 4000 by 3000 in a 1000 by 600 viewport
    // gives min(0.25, 0.2) = 0.2, while a picture that fits keeps the set zoom.
    if (m_autoShrink && (size.width() > room.width() || size.height() > room.height()) && !room.isEmpty())
        return std::min(double(room.width()) / size.width(), double(room.height()) / size.height());
    return m_zoom / 100.0;
}

double ImageView::zoom() const { return scale() * 100.0; }

void ImageView::setZoom(double percent)
{
    // Zooms below 1 % are raised to 1 %, keeping the scale above zero.
    m_zoom = std::max(1.0, percent);
    layoutChanged();
}

void ImageView::setAutoShrink(bool on)
{
    m_autoShrink = on;
    layoutChanged();
}

void ImageView::setSmoothing(bool on)
{
    m_smoothing = on;
    layoutChanged();
}

QSize ImageView::scaledSize() const
{
    if (m_picture.isNull())
        return {};
    const double s = scale();
    const QSize size = pictureSize();
    // Each side is at least 1 point, so a tiny scale never gives an empty size.
    return {std::max(1, int(std::lround(size.width() * s))), std::max(1, int(std::lround(size.height() * s)))};
}

QRect ImageView::pictureRect() const
{
    const QSize size = scaledSize();
    const QSize room = viewport()->size();
    // A side smaller than the viewport is centred; a larger one starts left of or above the
    // viewport by the scroll value, so x or y is then 0 or negative.
    const int x = size.width() < room.width() ? (room.width() - size.width()) / 2 : -horizontalScrollBar()->value();
    const int y = size.height() < room.height() ? (room.height() - size.height()) / 2 : -verticalScrollBar()->value();
    return {QPoint(x, y), size};
}

void ImageView::layoutChanged()
{
    // Each scroll bar is laid out with the other's presence in mind, so decide both twice.
    for (int pass = 0; pass < 2; ++pass) {
        const QSize size = scaledSize();
        const QSize room = viewport()->size();
        horizontalScrollBar()->setRange(0, std::max(0, size.width() - room.width()));
        horizontalScrollBar()->setPageStep(room.width());
        verticalScrollBar()->setRange(0, std::max(0, size.height() - room.height()));
        verticalScrollBar()->setPageStep(room.height());
    }
    dropRenderings();
    // When the scaled size equals the held picture's size the sampling is exact and no smoothing
    // is queued.
    if (m_smoothing && !m_picture.isNull() && scaledSize() != m_picture.size())
        m_smoothTimer.start();
    else
        m_smoothTimer.stop();
    viewport()->update();
    const double shown = zoom();
    // m_lastShownZoom starts at -1, so the first layout always emits; later ones emit only when
    // the shown percent moves.
    if (shown != m_lastShownZoom) {
        m_lastShownZoom = shown;
        emit shownZoomChanged();
    }
}

void ImageView::smoothNow()
{
    // Only a pending pass is run; with the timer idle the current rendering is final or smoothing
    // is not wanted.
    if (m_smoothTimer.isActive()) {
        m_smoothTimer.stop();
        smoothPass();
    }
}

void ImageView::smoothPass()
{
    if (m_picture.isNull())
        return;
    const QRect whole = pictureRect();
    const QRect target = whole.intersected(viewport()->rect());
    if (target.isEmpty())
        return;
    // The source points behind the part in sight, with a margin for the filter's reach, in the
    // whole picture's points and then in those of the picture held (a stand-in is smaller).
    const double s = scale();
    const int margin = 2;
    // Example: at scale 2 with the picture at x -100 and a 400-wide view, columns 50..249 are in
    // sight and 48..252 are taken before the cut to the picture.
    QRect source(QPoint(int(std::floor((target.left() - whole.left()) / s)) - margin,
                        int(std::floor((target.top() - whole.top()) / s)) - margin),
                 QPoint(int(std::ceil((target.right() + 1 - whole.left()) / s)) + margin,
                        int(std::ceil((target.bottom() + 1 - whole.top()) / s)) + margin));
    source = source.intersected(QRect(QPoint(0, 0), pictureSize()));
    // The source rect is mapped back to viewport points, so the smoothed image covers the margin
    // too and may reach past the viewport's edges.
    const QRect out(QPoint(whole.left() + int(std::lround(source.left() * s)), whole.top() + int(std::lround(source.top() * s))),
                    QPoint(whole.left() + int(std::lround((source.right() + 1) * s)) - 1,
                           whole.top() + int(std::lround((source.bottom() + 1) * s)) - 1));
    if (out.width() < 1 || out.height() < 1)
        return;
    const double rx = double(m_picture.width()) / pictureSize().width();
    const double ry = double(m_picture.height()) / pictureSize().height();
    const QRect held = QRect(QPoint(int(std::floor(source.left() * rx)), int(std::floor(source.top() * ry))),
                             QPoint(int(std::ceil((source.right() + 1) * rx)) - 1, int(std::ceil((source.bottom() + 1) * ry)) - 1))
                           .intersected(m_picture.rect());
    if (held.isEmpty())
        return;
    // When the crop would be the whole held picture it is passed as is rather than copied.
    const QImage crop = held == m_picture.rect() ? m_picture : m_picture.copy(held);
    m_smoothed = images::resample(crop, out.width(), out.height(), images::ResampleFilter::Hermite);
    m_smoothedTarget = out;
    viewport()->update();
}

QPixmap ImageView::grabFrame()
{
    // The overlay is hidden for the grab so the frame shows only the picture, then its visibility
    // is restored.
    const bool overlay = m_overlay->isVisible();
    m_overlay->hide();
    QPixmap frame = viewport()->grab();
    m_overlay->setVisible(overlay);
    return frame;
}

void ImageView::playTransition(const QPixmap &from, int effect)
{
    if (effect <= 0 || from.isNull())
        return;
    // The end frame is grabbed here, so a caller grabs the start frame, sets the new picture, then
    // calls this.
    m_overlay->play(from, grabFrame(), effect, viewer::kTransitionMs);
}

bool ImageView::transitionRunning() const { return m_overlay->isRunning(); }

void ImageView::dropRenderings()
{
    m_smoothed = {};
    m_sampled = {};
}

void ImageView::samplePass()
{
    // Nearest-point sampling of the part in sight, written straight in the painter's own format:
    // drawing a large picture scaled would first convert all of it.
    const QRect whole = pictureRect();
    const QRect target = whole.intersected(viewport()->rect());
    if (target.isEmpty())
        return;
    // Points of the held picture per point of the whole one (below 1 for a stand-in).
    const double s = scale() * pictureSize().width() / m_picture.width();
    const double sv = scale() * pictureSize().height() / m_picture.height();
    // Grayscale and RGB888 are read as they are; any other format is converted in full first.
    const bool grey = m_picture.format() == QImage::Format_Grayscale8;
    const QImage source = grey || m_picture.format() == QImage::Format_RGB888
                              ? m_picture
                              : m_picture.convertToFormat(QImage::Format_RGB888);
    QImage out(target.size(), QImage::Format_RGB32);
    std::vector<int> columns(size_t(target.width()));
    for (int x = 0; x < target.width(); ++x)
        columns[size_t(x)] = std::min(source.width() - 1, int((target.left() - whole.left() + x + 0.5) / s));
    for (int y = 0; y < target.height(); ++y) {
        const int sy = std::min(source.height() - 1, int((target.top() - whole.top() + y + 0.5) / sv));
        const uchar *in = source.constScanLine(sy);
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        if (grey) {
            for (int x = 0; x < target.width(); ++x) {
                const uchar v = in[columns[size_t(x)]];
                line[x] = qRgb(v, v, v);
            }
        } else {
            for (int x = 0; x < target.width(); ++x) {
                const uchar *p = in + 3 * columns[size_t(x)];
                line[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    // Kept until dropRenderings, so repaints without a change reuse it.
    m_sampled = out;
    m_sampledTarget = target;
}

void ImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (m_picture.isNull())
        return;
    // A finished Hermite rendering wins; the sampled one is built lazily on the first paint after
    // a change.
    if (!m_smoothed.isNull()) {
        painter.drawImage(m_smoothedTarget.topLeft(), m_smoothed);
        return;
    }
    if (m_sampled.isNull())
        samplePass();
    if (!m_sampled.isNull())
        painter.drawImage(m_sampledTarget.topLeft(), m_sampled);
}

void ImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutChanged();
}

void ImageView::scrollContentsBy(int, int)
{
    // The scroll deltas are ignored: both renderings are rebuilt from the scroll bars' values on
    // the next paint or smoothing pass.
    dropRenderings();
    if (m_smoothing && !m_picture.isNull() && scaledSize() != m_picture.size())
        m_smoothTimer.start();
    viewport()->update();
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragFrom = event->position().toPoint();
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void ImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        const QPoint at = event->position().toPoint();
        const QPoint moved = at - m_dragFrom;
        m_dragFrom = at;
        // Moving the mouse right lowers the scroll value, so the picture follows the mouse;
        // setValue keeps values within the range set in layoutChanged.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void ImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit imageDoubleClicked();
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// Ignoring every key passes it on to the window around the view.
void ImageView::keyPressEvent(QKeyEvent *event) { event->ignore(); }
