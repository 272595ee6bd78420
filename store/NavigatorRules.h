#pragma once

#include "store/Dataset.h"

#include <QList>
#include <QString>

namespace store {
class Connection;
}

// The rules of the navigator tree and of the list's order, kept apart from the widgets.
namespace navigator {

// Levels of the fonds tree: the root "Все фонды", a fond, an inventory of a fond, a file unit.
enum class FondsLevel { Root = 0, Fond = 1, Opis = 2, Unit = 3 };

extern const QString kRootText; // "Все фонды"

// Node texts: the prefix and the value, without a space ("Ф.12", "Оп.3", "Д.5а").
QString fondNodeText(const QString &fnum);
QString opisNodeText(const QString &onum);
QString unitNodeText(const QString &dnum);

// The navigator position: the fond, inventory and unit of the last node chosen in fonds mode,
// as far as its level reaches; empty below it.
struct Position
{
    QString fond;
    QString opis;
    QString unit;
    bool operator==(const Position &) const = default;
};

// The list's condition for a node of the level at the position: "fnum = '12' AND onum = '3'",
// values escaped by the connection; empty at the root.
QString fondsCondition(const store::Connection &connection, FondsLevel level, const Position &position);
// The server-side order of the list at each level.
QString fondsSortKey(FondsLevel level);
// How many documents the list of a node will hold: a file unit a few sheets; an inventory as
// many as counted when the tree listed it (counted < 0: not counted, taken as few); a fond or
// the root many.
store::Dataset::ExpectedRows expectedRows(FondsLevel level, qint64 counted);
// The window caption for a position: "Ф.12. Оп.3. Д.5 — Тальвира"; the root's text at the root.
QString positionCaption(const Position &position, const QString &rootText, const QString &appTitle);

// The condition of a topic node: level 0 is the whole catalogue (empty), level 1 a rubric that
// begins some path of the topic list, deeper levels an id inside a path.
QString topicCondition(int level, qint64 topicId);

// The statements that list the fonds, and the inventories of one fond with the count of each
// one's documents (onum, count).
QString fondsStatement();
QString opisStatement(const store::Connection &connection, const QString &fnum);

// The list's local order after a click on a column title: the column's field translated into
// sort columns (fnum -> fond_id; onum -> opis_id; dnum -> unit_id, list), the direction applying
// to the last sort column only.
QList<store::SortSpec> titleOrder(const QString &field, bool ascending);
// The same order as SQL text ("unit_id, list DESC").
QString titleOrderText(const QString &field, bool ascending);

} // namespace navigator
