/*
 * Caches QHeaderView's size hint in m_sizeHint after the first sizeHint call, so model resets do
 * not measure every caption again. A change of section count, sort indicator, font or style, or a
 * call to setModel, clears the cache.
 */
#include "ui/GridHeader.h"

#include <QEvent>

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { m_sizeHint = {}; });
    connect(this, &QHeaderView::sortIndicatorChanged, this, [this] { m_sizeHint = {}; });
}

QSize GridHeader::sizeHint() const
{
    // An invalid QSize marks the cache as empty; mutable lets the const sizeHint fill it.
    if (!m_sizeHint.isValid())
        m_sizeHint = QHeaderView::sizeHint();
    return m_sizeHint;
}

void GridHeader::setModel(QAbstractItemModel *model)
{
    m_sizeHint = {};
    QHeaderView::setModel(model);
}

bool GridHeader::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_sizeHint = {};
    return QHeaderView::event(event);
}
