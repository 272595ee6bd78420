/*
 * Builds the SQL fragments and texts the navigator uses: conditions, orders and statements for
 * fonds and topic nodes, node and caption texts, and the list order chosen by a column title. User
 * values go through Connection::literal; topic ids are numbers formatted here.
 */
#include "store/NavigatorRules.h"

#include "store/Connection.h"
#include "store/Cp1251.h"

namespace navigator {

const QString kRootText = QStringLiteral("Все фонды");

QString fondNodeText(const QString &fnum) { return QStringLiteral("Ф.") + fnum; }
QString opisNodeText(const QString &onum) { return QStringLiteral("Оп.") + onum; }
QString unitNodeText(const QString &dnum) { return QStringLiteral("Д.") + dnum; }

namespace {

QString equals(const store::Connection &connection, const char *column, const QString &value)
{
    // The escaped literal comes back as bytes and is decoded from Windows-1251 so it can join the
    // QString condition.
    return QLatin1String(column) + QStringLiteral(" = ") + cp1251::decode(connection.literal(value));
}

} // namespace

QString fondsCondition(const store::Connection &connection, FondsLevel level, const Position &position)
{
    if (level == FondsLevel::Root)
        return {};
    QString condition = equals(connection, "fnum", position.fond);
    // These tests rely on the enum's numeric order: Opis and Unit both add the inventory, only
    // Unit adds the file unit.
    if (level >= FondsLevel::Opis)
        condition += QStringLiteral(" AND ") + equals(connection, "onum", position.opis);
    if (level == FondsLevel::Unit)
        condition += QStringLiteral(" AND ") + equals(connection, "dnum", position.unit);
    return condition;
}

QString fondsSortKey(FondsLevel level)
{
    switch (level) {
    case FondsLevel::Root:
        return QStringLiteral("fond_id, fnum");
    case FondsLevel::Fond:
        return QStringLiteral("opis_id, unit_id");
    case FondsLevel::Opis:
        return QStringLiteral("unit_id, dnum, list");
    case FondsLevel::Unit:
        return QStringLiteral("list");
    }
    // Reached only for a value outside the four levels; it falls back to the root's order.
    return QStringLiteral("fond_id, fnum");
}

store::Dataset::ExpectedRows expectedRows(FondsLevel level, qint64 counted)
{
    const bool few = level == FondsLevel::Unit || (level == FondsLevel::Opis && counted <= store::Dataset::kFewRows);
    return few ? store::Dataset::ExpectedRows::Few : store::Dataset::ExpectedRows::Many;
}

QString positionCaption(const Position &position, const QString &rootText, const QString &appTitle)
{
    QString text;
    // An empty fond means the root; inventory and unit are appended only when set, so a fond alone
    // gives "Ф.12 — " and the title.
    if (position.fond.isEmpty()) {
        text = rootText;
    } else {
        text = fondNodeText(position.fond);
        if (!position.opis.isEmpty())
            text += QStringLiteral(". ") + opisNodeText(position.opis);
        if (!position.unit.isEmpty())
            text += QStringLiteral(". ") + unitNodeText(position.unit);
    }
    return text + QStringLiteral(" — ") + appTitle;
}

QString topicCondition(int level, qint64 topicId)
{
    const QString id = QString::number(topicId);
    // For id 7: level 1 matches "7.%" or "%;7.%", a path starting with 7; deeper levels match
    // "%.7.%", so 7 must follow a dot; in both cases "17." does not match.
    if (level <= 0)
        return {};
    if (level == 1)
        return QStringLiteral("topic_list LIKE \"%1.%\" OR topic_list LIKE \"%;%1.%\"").arg(id);
    return QStringLiteral("topic_list LIKE \"%.%1.%\"").arg(id);
}

QString fondsStatement() { return QStringLiteral("SELECT DISTINCT fnum FROM documents ORDER BY fond_id, fnum"); }

QString opisStatement(const store::Connection &connection, const QString &fnum)
{
    // Each inventory comes once, ordered by the smallest opis_id among its documents, then by
    // onum.
    return QStringLiteral("SELECT onum, COUNT(*) FROM documents WHERE ") + equals(connection, "fnum", fnum)
           + QStringLiteral(" GROUP BY onum ORDER BY MIN(opis_id), onum");
}

QList<store::SortSpec> titleOrder(const QString &field, bool ascending)
{
    QList<store::SortSpec> order;
    if (field == QLatin1String("fnum"))
        order << store::SortSpec{QStringLiteral("fond_id")};
    else if (field == QLatin1String("onum"))
        order << store::SortSpec{QStringLiteral("opis_id")};
    else if (field == QLatin1String("dnum"))
        order << store::SortSpec{QStringLiteral("unit_id")} << store::SortSpec{QStringLiteral("list")};
    else
        order << store::SortSpec{field};
    // Only the last sort column takes the direction: for dnum, unit_id keeps SortSpec's default
    // and list gets it.
    order.last().descending = !ascending;
    return order;
}

QString titleOrderText(const QString &field, bool ascending)
{
    QStringList parts;
    for (const store::SortSpec &key : titleOrder(field, ascending))
        parts << key.column;
    // The direction is written once at the end, so in SQL only the last column takes it, as in
    // titleOrder; the earlier ones sort ascending.
    return parts.join(QStringLiteral(", ")) + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

} // namespace navigator
