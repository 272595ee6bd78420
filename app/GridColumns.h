#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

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
    // The widths the columns start with when Vorlan.ini holds none. The configuration's
    // defaults 70, 70, 80, 60, 370 are those of columns 0..4 ("Ф." to "Заголовок"); the date,
    // which has no default of its own there, keeps its design width.
    static constexpr std::array<int, kCount> kDefaultWidths{70, 70, 80, 60, 370, 120};
    static constexpr int kDateColumn = 5;
    // The longest date text the record rules compose ("сентябрь 1945 г.", "12.09.1945").
    static QString longestDateSample();

    explicit GridColumns(QTableView &grid);

    // The proportion of a column (its stored width).
    void setStoredWidth(int column, int width);
    int width(int column) const;
    // Spreads the grid's width over the columns by their proportions, within the bounds.
    void fit();
    // The column's width within its bounds; the date column is never narrower than a composed
    // date in the grid's font, so "август 1945" is never cut at any font size.
    int bounded(int column, int width) const;
    int minimumWidth(int column) const;
    int maximumWidth(int column) const; // 0: no bound

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sectionResized(int column, int oldSize, int newSize);

    struct Bounds
    {
        std::array<int, kCount> least{}, most{};
    };

    QTableView &m_grid;
    std::array<int, kCount> m_proportions = kDefaultWidths;
    std::optional<Bounds> m_bounds; // measured in the current fonts
    bool m_fitting = false;
};
