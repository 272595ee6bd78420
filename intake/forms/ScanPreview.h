#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// The scanning dialog's preview: the page shrunk to fit, and a selection rectangle that the
// mouse draws, moves (drag inside it) and sizes (drag an edge or a corner). The selection is
// kept in the picture's own pixels.
class ScanPreview final : public QWidget
{
    Q_OBJECT
public:
    explicit ScanPreview(QWidget *parent = nullptr);

    void setPicture(const QImage &picture); // removes the selection
    const QImage &picture() const { return m_picture; }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    QRect selection() const { return m_selection; }
    void setSelection(const QRect &selection);
    void clearSelection();

    QSize sizeHint() const override { return {360, 420}; }

signals:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum Edge { None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8, Move = 16 };
    QRect pictureRect() const; // where the picture is drawn
    QPoint toPicture(QPoint widgetPoint) const;
    QRect toWidget(const QRect &pictureRect) const;
    int edgesAt(QPoint widgetPoint) const;

    QImage m_picture;
    QRect m_selection;
    int m_drag = None;
    QPoint m_anchor;      // picture point where the drag started
    QRect m_startSelection;
};
