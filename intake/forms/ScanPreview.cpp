/*
 * Shows a preview picture centred and scaled inside the widget, with a selection rectangle stored
 * in picture pixels. A press chooses what the drag does through edgesAt. Each move rebuilds the
 * rectangle from the selection and anchor saved at the press, so rounding errors never add up.
 * Release drops rectangles that are too small and emits selectionChanged. toPicture and toWidget
 * convert between the two coordinate systems through pictureRect, and painting draws through
 * toWidget.
 */
#include "intake/forms/ScanPreview.h"

#include "images/Thumbnail.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kGrip = 5; // how near an edge the mouse sizes instead of moving
}

ScanPreview::ScanPreview(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setMinimumSize(200, 200);
}

void ScanPreview::setPicture(const QImage &picture)
{
    m_picture = picture;
    // Coordinates from the old picture mean nothing on the new one.
    m_selection = {};
    m_drag = None;
    update();
    emit selectionChanged();
}

void ScanPreview::setSelection(const QRect &selection)
{
    // Clipped to the picture; with a null picture the result is always empty.
    m_selection = selection.normalized().intersected(m_picture.rect());
    update();
    emit selectionChanged();
}

void ScanPreview::clearSelection() { setSelection({}); }

QRect ScanPreview::pictureRect() const
{
    if (m_picture.isNull())
        return {};
    const QSize size = images::previewSize(m_picture.size(), this->size());
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QPoint ScanPreview::toPicture(QPoint p) const
{
    const QRect r = pictureRect();
    if (r.isEmpty())
        return {};
    // Picture pixels per widget pixel. For a 2000-wide picture drawn 400 wide the scale is 5, so a
    // point 10 px right of r.left maps to x 50. The clamp allows width itself, so the right edge
    // can be reached.
    const double scale = double(m_picture.width()) / r.width();
    return QPoint(std::clamp(int((p.x() - r.left()) * scale + 0.5), 0, m_picture.width()),
                  std::clamp(int((p.y() - r.top()) * scale + 0.5), 0, m_picture.height()));
}

QRect ScanPreview::toWidget(const QRect &s) const
{
    const QRect r = pictureRect();
    if (r.isEmpty())
        return {};
    const double scale = double(r.width()) / m_picture.width();
    // Width and height are kept at least 1 so a tiny selection still shows.
    return QRect(QPoint(r.left() + int(s.left() * scale), r.top() + int(s.top() * scale)),
                 QSize(std::max(1, int(s.width() * scale)), std::max(1, int(s.height() * scale))));
}

int ScanPreview::edgesAt(QPoint p) const
{
    if (m_selection.isEmpty())
        return None;
    const QRect w = toWidget(m_selection);
    if (!w.adjusted(-kGrip, -kGrip, kGrip, kGrip).contains(p))
        return None;
    int edges = None;
    // Left is tested before Right. On a selection narrower than 2·kGrip, a point near both edges
    // sizes the left one.
    if (std::abs(p.x() - w.left()) <= kGrip)
        edges |= Left;
    else if (std::abs(p.x() - (w.left() + w.width())) <= kGrip)
        edges |= Right;
    if (std::abs(p.y() - w.top()) <= kGrip)
        edges |= Top;
    else if (std::abs(p.y() - (w.top() + w.height())) <= kGrip)
        edges |= Bottom;
    if (edges == None && w.contains(p))
        edges = Move;
    return edges;
}

void ScanPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().dark());
    if (m_picture.isNull())
        return;
    const QRect r = pictureRect();
    painter.drawImage(r, m_picture);
    if (m_selection.isEmpty())
        return;
    const QRect s = toWidget(m_selection);
    // Everything outside the area is dimmed, so the part that will be scanned stands out.
    QRegion outside(r);
    outside -= QRegion(s);
    painter.setClipRegion(outside);
    painter.fillRect(r, QColor(0, 0, 0, 110));
    painter.setClipping(false);
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    // Shrunk by one so the 1-px pen stays inside the area.
    painter.drawRect(s.adjusted(0, 0, -1, -1));
}

void ScanPreview::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_picture.isNull())
        return;
    const QPoint p = event->position().toPoint();
    m_drag = edgesAt(p);
    m_anchor = toPicture(p);
    m_startSelection = m_selection;
    if (m_drag == None) {
        // A new rectangle starts where the mouse went down.
        m_drag = Right | Bottom;
        // A zero-size rectangle at the anchor, so the right and bottom edges follow the mouse from
        // there.
        m_startSelection = QRect(m_anchor, QSize(0, 0));
        m_selection = {};
        update();
    }
}

void ScanPreview::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // With no held button or no active drag, only the cursor shape is updated.
    if (!(event->buttons() & Qt::LeftButton) || m_drag == None) {
        const int edges = edgesAt(p);
        if (edges == Move)
            setCursor(Qt::SizeAllCursor);
        else if ((edges & (Left | Right)) && (edges & (Top | Bottom)))
            setCursor((edges == (Left | Top) || edges == (Right | Bottom)) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        else if (edges & (Left | Right))
            setCursor(Qt::SizeHorCursor);
        else if (edges & (Top | Bottom))
            setCursor(Qt::SizeVerCursor);
        else
            setCursor(Qt::CrossCursor);
        return;
    }
    const QPoint at = toPicture(p);
    const QPoint delta = at - m_anchor;
    int left = m_startSelection.left(), top = m_startSelection.top();
    // The edges are exclusive (left + width), unlike QRect::right(), so a width survives the round
    // trip.
    int right = m_startSelection.left() + m_startSelection.width();
    int bottom = m_startSelection.top() + m_startSelection.height();
    if (m_drag == Move) {
        // Keeps the moved rectangle wholly on the picture. With left 100 and right 300 on a
        // 1000-wide picture, dx is limited to −100…700.
        const int dx = std::clamp(delta.x(), -left, m_picture.width() - right);
        const int dy = std::clamp(delta.y(), -top, m_picture.height() - bottom);
        left += dx, right += dx, top += dy, bottom += dy;
    } else {
        if (m_drag & Left)
            left += delta.x();
        if (m_drag & Right)
            right += delta.x();
        if (m_drag & Top)
            top += delta.y();
        if (m_drag & Bottom)
            bottom += delta.y();
    }
    // Dragging an edge past the opposite one flips the rectangle: left 100 with right 50 gives x
    // 50, width 50.
    m_selection = QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                        QSize(std::abs(right - left), std::abs(bottom - top)))
                      .intersected(m_picture.rect());
    update();
}

void ScanPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_drag == None)
        return;
    m_drag = None;
    // A click without a drag leaves no area: the whole page is scanned.
    if (m_selection.width() < 2 || m_selection.height() < 2)
        m_selection = {};
    update();
    // Emitted at release rather than on each move, so listeners see only finished areas.
    emit selectionChanged();
}
