#pragma once

#include <QHeaderView>

// A grid's column header that keeps its size hint across resets of its model. A list re-read at
// every navigator click resets its model, and the header would measure every caption in the
// style again to find its own height. Measured again when the font, the style, the model, the
// sections or the sort indicator change.
class GridHeader final : public QHeaderView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridHeader)
public:
    explicit GridHeader(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel *model) override;

protected:
    bool event(QEvent *event) override;

private:
    mutable QSize m_sizeHint;
};
