#include "app/GridColumns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

const std::array<GridColumns::ColumnRule, GridColumns::kCount> &GridColumns::specs()
{
    static const std::array<ColumnRule, kCount> s{{
        {"fnum", QStringLiteral("Ф."), 45, 45, 75, true},
        {"onum", QStringLiteral("Оп."), 39, 0, 60, true},
        {"dnum", QStringLiteral("Д."), 40, 40, 85, true},
        {"list", QStringLiteral("Л."), 25, 25, 50, true},
        {"caption", QStringLiteral("Заголовок"), 326, 100, 0, true},
        {"custom_date", QStringLiteral("Дата"), 120, 0, 130, false},
    }};
    return s;
}

GridColumns::GridColumns(QTableView &grid) : QObject(&grid), m_grid(grid)
{
    m_grid.installEventFilter(this);
    // The columns' own bounds rule, not the header's font-based least size.
    m_grid.horizontalHeader()->setMinimumSectionSize(1);
    m_grid.viewport()->installEventFilter(this);
    m_grid.horizontalHeader()->viewport()->installEventFilter(this);
    m_grid.horizontalHeader()->installEventFilter(this);
    connect(m_grid.horizontalHeader(), &QHeaderView::sectionResized, this, &GridColumns::sectionResized);
    // A reset model gives the header its default sizes again.
    if (m_grid.model())
        connect(m_grid.model(), &QAbstractItemModel::modelReset, this, &GridColumns::fit);
}

QString GridColumns::longestDateSample() { return QStringLiteral("сентябрь 0000 г."); }

int GridColumns::minimumWidth(int column) const
{
    const ColumnRule &s = specs()[size_t(column)];
    // A title is never cut ("Оп." at the largest font), nor a composed date: each is its text
    // plus the cell's margins on both sides and the grid line.
    const QHeaderView &header = *m_grid.horizontalHeader();
    const int margin = 2 * (m_grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header) + 1) + 2;
    int least = std::max(s.minWidth, header.fontMetrics().horizontalAdvance(s.title) + margin);
    if (column == kDateColumn)
        least = std::max(least, m_grid.fontMetrics().horizontalAdvance(longestDateSample()) + margin);
    return least;
}

int GridColumns::maximumWidth(int column) const
{
    const ColumnRule &s = specs()[size_t(column)];
    return s.maxWidth > 0 ? std::max(s.maxWidth, minimumWidth(column)) : 0;
}

namespace {

int within(int width, int least, int most)
{
    if (most > 0)
        width = std::min(width, most);
    return std::max({width, least, 1});
}

} // namespace

int GridColumns::bounded(int column, int width) const
{
    return within(width, minimumWidth(column), maximumWidth(column));
}

void GridColumns::setStoredWidth(int column, int width)
{
    if (column >= 0 && column < kCount)
        m_proportions[size_t(column)] = std::max(width, 1);
}

int GridColumns::width(int column) const { return m_grid.horizontalHeader()->sectionSize(column); }

void GridColumns::fit()
{
    if (m_grid.model() == nullptr || m_grid.horizontalHeader()->count() < kCount)
        return;
    const int available = m_grid.viewport()->width();
    if (available <= 0)
        return;
    // The bounds measure text in the fonts: once until a font or the style changes, not at
    // every re-read of the list nor at every step of the search below.
    if (!m_bounds) {
        Bounds b;
        for (int c = 0; c < kCount; ++c) {
            b.least[size_t(c)] = minimumWidth(c);
            b.most[size_t(c)] = maximumWidth(c);
        }
        m_bounds = b;
    }
    const std::array<int, kCount> &least = m_bounds->least, &most = m_bounds->most;
    // Each column gets its proportion times one common scale, kept within its bounds; the scale
    // is the one at which the columns fill the width (found by halving, the sum grows with it).
    const auto widthsAt = [&](double scale) {
        std::array<int, kCount> w{};
        for (size_t c = 0; c < kCount; ++c)
            w[c] = within(int(m_proportions[c] * scale), least[c], most[c]);
        return w;
    };
    const auto sum = [](const std::array<int, kCount> &w) {
        int s = 0;
        for (int x : w)
            s += x;
        return s;
    };
    double low = 0, high = 1;
    while (sum(widthsAt(high)) < available && high < 1e6)
        high *= 2;
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (sum(widthsAt(mid)) <= available ? low : high) = mid;
    }
    std::array<int, kCount> widths = widthsAt(low);
    // What rounding leaves over goes to the title, which has no upper bound.
    widths[4] = within(widths[4] + available - sum(widths), least[4], most[4]);
    m_fitting = true;
    for (int c = 0; c < kCount; ++c)
        m_grid.horizontalHeader()->resizeSection(c, widths[size_t(c)]);
    m_fitting = false;
}

bool GridColumns::eventFilter(QObject *watched, QEvent *event)
{
    const bool restyled = (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
                          && (watched == &m_grid || watched == m_grid.horizontalHeader());
    if (restyled)
        m_bounds.reset();
    if (restyled || (watched == m_grid.viewport() && event->type() == QEvent::Resize))
        fit();
    // The widths the user has dragged become the columns' proportions.
    if (watched == m_grid.horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonRelease)
        for (int c = 0; c < kCount; ++c)
            m_proportions[size_t(c)] = std::max(width(c), 1);
    return QObject::eventFilter(watched, event);
}

void GridColumns::sectionResized(int column, int, int newSize)
{
    if (m_fitting || column < 0 || column >= kCount)
        return;
    const int b = bounded(column, newSize);
    if (b != newSize) {
        m_fitting = true;
        m_grid.horizontalHeader()->resizeSection(column, b);
        m_fitting = false;
    }
}
