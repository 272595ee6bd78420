#pragma once

#include <QObject>
#include <QString>

#include <array>

class QTableView;

// The columns of the document list: fields, titles, width bounds, and widths fitted to the
// grid's width with the stored widths acting as proportions.
class GridColumns final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridColumns)
public:
    struct ColumnRule
    {
        const char *field;
        QString title;
        int designWidth;
        int minWidth; // 0: no bound
        int maxWidth; // 0: no bound
        bool sorts;   // a title click orders the list
    };
    static constexpr int kCount = 6;
    static const std::array<ColumnRule, kCount> &specs();
    // The stored widths of columns 1..5 when Vorlan.ini has none.
    static constexpr std::array<int, kCount> kDefaultWidths{45, 70, 70, 80, 60, 370};

    explicit GridColumns(QTableView &grid);

    // The proportion of a column (its stored width).
    void setStoredWidth(int column, int width);
    int width(int column) const;
    // Spreads the grid's width over the columns by their proportions, within the bounds.
    void fit();
    static int bounded(int column, int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sectionResized(int column, int oldSize, int newSize);

    QTableView &m_grid;
    std::array<int, kCount> m_proportions = kDefaultWidths;
    bool m_fitting = false;
};
