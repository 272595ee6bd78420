/*
 * Keeps the main window's navigator tree in a QStandardItemModel and narrows the document list to
 * the chosen node. In fonds mode FillFonds lists the fonds, each with an empty placeholder child,
 * and tvNavTreeExpanding swaps the placeholder for inventories (with their document counts) or
 * file units on first expansion. In topics mode the data module fills the nodes. Choosing a node
 * sets the list's filter and sort from the values along its path, stores the position in the main
 * window, and updates the count and the title. m_fondsMode decides which branch each handler
 * takes.
 */
#include "app/Navigator.h"

#include "app/AdminCommands.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "store/DBMod.h"
#include "store/NavigatorRules.h"
#include "ui/Shared.h"

#include <QStandardItemModel>
#include <QTreeView>

namespace {

// The node's own value: the fond, inventory or unit number, or the topic id. The placeholder holds
// 0 here and has empty text.
constexpr int kValueRole = Qt::UserRole;
// An inventory's documents, as counted when its fond was expanded.
constexpr int kCountRole = Qt::UserRole + 1;

// Suspends the tree's painting for the life of the object.
class PaintingSuspended
{
public:
    // Keeps the earlier updatesEnabled so the destructor restores what was there rather than
    // always true. Painting also resumes when an exception leaves the scope.
    explicit PaintingSuspended(QWidget &w) : m_w(w), m_was(w.updatesEnabled()) { m_w.setUpdatesEnabled(false); }
    ~PaintingSuspended() { m_w.setUpdatesEnabled(m_was); }
    PaintingSuspended(const PaintingSuspended &) = delete;
    PaintingSuspended &operator=(const PaintingSuspended &) = delete;

private:
    QWidget &m_w;
    bool m_was;
};

} // namespace

QStandardItem *newNavNode(const QString &text, const QVariant &value)
{
    // Items are not editable, so the shown text cannot be changed in the tree.
    auto *item = new QStandardItem(text);
    item->setData(value, kValueRole);
    item->setEditable(false);
    return item;
}

// The empty text is what hasPlaceholder and childWithValue test for, so real nodes must never have
// empty text.
void addPlaceholder(QStandardItem *node) { node->appendRow(newNavNode(QString(), 0)); }

bool hasPlaceholder(const QStandardItem *node)
{
    // Only the first child is examined: once a node is read, its children all carry text.
    return node && node->rowCount() > 0 && node->child(0)->text().isEmpty();
}

Navigator::Navigator(TMainFrm &form, QTreeView &tree)
    : QObject(&form), m_form(form), m_tree(tree), m_model(new QStandardItemModel(this))
{
    m_tree.setModel(m_model);
}

TDBMod &Navigator::db() const { return m_form.db(); }

int Navigator::levelOf(const QModelIndex &index)
{
    // The top-level root counts as 0, so a fond is 1, an inventory 2 and a unit 3. An invalid
    // index gives -1.
    int level = -1;
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        ++level;
    return level;
}

void Navigator::FillFonds()
{
    PaintingSuspended suspended(m_tree);
    // Also drops a topics tree, if one was shown.
    m_model->clear();
    auto *root = newNavNode(navigator::kRootText, QString());
    m_model->appendRow(root);
    store::Result rows = db().MyServer.query(navigator::fondsStatement());
    while (rows.next()) {
        const QString fnum = rows.text(0);
        auto *node = newNavNode(navigator::fondNodeText(fnum), fnum);
        addPlaceholder(node);
        root->appendRow(node);
    }
}

void Navigator::actFondsExecute()
{
    m_form.actFonds->setChecked(true);
    m_fondsMode = true;
    FillFonds();
}

void Navigator::actTopicsExecute()
{
    m_form.actTopics->setChecked(true);
    m_fondsMode = false;
    fillTopicRoots();
}

void Navigator::tvNavTreeExpanding(const QModelIndex &index)
{
    QStandardItem *node = m_model->itemFromIndex(index);
    if (!node)
        return;
    if (m_fondsMode)
        expandFonds(node, levelOf(index));
    else
        fillTopicChildren(node);
}

void Navigator::expandFonds(QStandardItem *node, int level)
{
    // Only fonds (level 1) and inventories (level 2) are read. Nodes already read, and units, are
    // left alone, so a second expansion queries nothing.
    if (!hasPlaceholder(node) || (level != 1 && level != 2))
        return;
    PaintingSuspended suspended(m_tree);
    // Removes the placeholder before the real children go in.
    node->removeRows(0, node->rowCount());
    if (level == 1) {
        const QString fnum = node->data(kValueRole).toString();
        store::Result rows = db().MyServer.query(navigator::opisStatement(db().MyServer, fnum));
        while (rows.next()) {
            const QString onum = rows.text(0);
            auto *child = newNavNode(navigator::opisNodeText(onum), onum);
            // Column 1 is the inventory's document count. fondsChange later passes it on as the
            // expected row count.
            child->setData(rows.integer(1), kCountRole);
            addPlaceholder(child);
            node->appendRow(child);
        }
        return;
    }
    store::Dataset &units = db().MyUnits;
    // MyUnits is shared: it is closed before its parameters change and again after the rows are
    // copied into the tree.
    units.close();
    units.setParam(QStringLiteral("fnum"), node->parent()->data(kValueRole).toString());
    units.setParam(QStringLiteral("onum"), node->data(kValueRole).toString());
    units.open();
    const int column = units.fieldIndex(QStringLiteral("dnum"));
    for (int r = 0; r < units.recordCount(); ++r) {
        const QString dnum = units.valueAt(r, column).toString();
        node->appendRow(newNavNode(navigator::unitNodeText(dnum), dnum));
    }
    units.close();
}

void Navigator::tvNavTreeChange(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (m_fondsMode)
        fondsChange(index);
    else
        topicChange(index);
}

void Navigator::fondsChange(const QModelIndex &index)
{
    // Nodes deeper than a unit are treated as a unit.
    const int level = std::clamp(levelOf(index), 0, 3);
    QString values[4];
    // values[k] gets the value of the ancestor at level k. For a unit node, [3] is the unit, [2]
    // the inventory, [1] the fond and [0] the root's empty value.
    for (QModelIndex i = index; i.isValid(); i = i.parent())
        values[levelOf(i)] = i.data(kValueRole).toString();
    navigator::Position pos;
    if (level >= 1)
        pos.fond = values[1];
    if (level >= 2)
        pos.opis = values[2];
    if (level >= 3)
        pos.unit = values[3];
    store::Dataset &docs = db().myDocs;
    const auto fondsLevel = navigator::FondsLevel(level);
    const QString condition = navigator::fondsCondition(db().MyServer, fondsLevel, pos);
    const QString previousSort = docs.sortField();
    const QString previousCondition = docs.filterSQL();
    const QVariant counted = index.data(kCountRole);
    // Only inventory nodes carry a count; other levels pass -1.
    const auto expected = navigator::expectedRows(fondsLevel, counted.isValid() ? counted.toLongLong() : -1);
    try {
        docs.setSortField(navigator::fondsSortKey(fondsLevel));
        // The new sort key is already set, so the equality with previousSort means the order did
        // not change.
        if (docs.isOpen() && docs.filterSQL() == condition && docs.sortField() == previousSort) {
            // The list holds the node's rows in the node's order already (the whole catalogue,
            // say, after a search was left): F5 reads them again.
            docs.first();
        } else if (docs.isOpen() && docs.filterSQL() != condition) {
            // One re-read with the new condition and order; closing first would make the detail
            // sets read once more for the closed list.
            docs.setFilterSQL(condition, expected);
        } else {
            docs.close();
            docs.setFilterSQL(condition, expected);
            docs.open();
        }
    } catch (...) {
        // The list stays what it was, and so does the position.
        docs.setSortField(previousSort);
        if (!docs.isOpen()) {
            docs.setFilterSQL(previousCondition);
            docs.open();
        }
        throw;
    }
    // The position changes only after the list was read successfully.
    m_form.CurrentFond = pos.fond;
    m_form.CurrentOpis = pos.opis;
    m_form.CurrentUnit = pos.unit;
    showCount();
    // The title uses the root's text as shown, or the default text when the tree is empty.
    const QString root = m_model->rowCount() > 0 ? m_model->item(0)->text() : navigator::kRootText;
    m_form.setWindowTitle(withViewOnlyMark(navigator::positionCaption(pos, root, ui::applicationTitle()), db().isViewOnly()));
}

void Navigator::topicChange(const QModelIndex &index)
{
    const int level = levelOf(index);
    // In topics mode the condition depends on the node's level and its topic id; the sort stays as
    // it is.
    db().myDocs.setFilterSQL(navigator::topicCondition(level, index.data(kValueRole).toLongLong()));
    showCount();
}

void Navigator::showCount() { m_form.showDocumentCount(); }

void Navigator::N4Click()
{
    store::Dataset &docs = db().myDocs;
    const QModelIndex first = m_model->rowCount() > 0 ? m_model->index(0, 0) : QModelIndex();
    // toRoot is true when the tree has nodes and the current node is not the first one.
    const bool toRoot = first.isValid() && m_tree.currentIndex() != first;
    // Choosing the root of the fonds reads the whole list, in the root's order: read here first
    // as well, a million documents would be read twice.
    if (!(toRoot && m_fondsMode))
        docs.setFilterSQL(QString());
    // Also switches off a filter applied on top of the condition.
    if (docs.isFiltered())
        docs.setFiltered(false);
    // In fonds mode the root's own change handler reads the whole list, which is why the condition
    // was left in place above.
    if (toRoot)
        m_tree.setCurrentIndex(first);
    showCount();
}

QStandardItem *Navigator::childWithValue(QStandardItem *parent, const QString &value) const
{
    for (int r = 0; r < parent->rowCount(); ++r) {
        QStandardItem *child = parent->child(r);
        // Skips placeholders, whose text is empty.
        if (!child->text().isEmpty() && child->data(kValueRole).toString() == value)
            return child;
    }
    return nullptr;
}

void Navigator::SelectNavigatorUnit(const QString &fond, const QString &opis, const QString &unit)
{
    // Works only on a filled fonds tree; in topics mode nothing happens.
    if (!m_fondsMode || m_model->rowCount() == 0)
        return;
    const QModelIndex current = m_tree.currentIndex();
    // Already on that unit: nothing is re-read.
    if (levelOf(current) == 3 && m_form.CurrentFond == fond && m_form.CurrentOpis == opis
        && m_form.CurrentUnit == unit)
        return;
    QStandardItem *root = m_model->item(0);
    QStandardItem *fondNode = childWithValue(root, fond);
    QStandardItem *opisNode = nullptr;
    QStandardItem *unitNode = nullptr;
    if (fondNode) {
        m_tree.expand(fondNode->index());
        // Reads the fond's inventories if they are not read yet, so the search below sees them.
        expandFonds(fondNode, 1);
        opisNode = childWithValue(fondNode, opis);
    } else {
        // A fond not in the tree gets a node without a placeholder, so expandFonds never reads it
        // from the catalogue.
        fondNode = newNavNode(navigator::fondNodeText(fond), fond);
        root->appendRow(fondNode);
    }
    if (opisNode) {
        m_tree.expand(opisNode->index());
        expandFonds(opisNode, 2);
        unitNode = childWithValue(opisNode, unit);
    } else {
        opisNode = newNavNode(navigator::opisNodeText(opis), opis);
        fondNode->appendRow(opisNode);
    }
    if (!unitNode) {
        unitNode = newNavNode(navigator::unitNodeText(unit), unit);
        opisNode->appendRow(unitNode);
    }
    // Expanding the inventory makes the unit visible. Making the unit current then goes through
    // the tree's change handling like a click.
    m_tree.expand(opisNode->index());
    m_tree.setCurrentIndex(unitNode->index());
}

// ---- topics

void Navigator::fillTopicRoots()
{
    PaintingSuspended suspended(m_tree);
    // The data module fills the model directly, with painting held off while it works.
    db().FillTopicRoots(*m_model);
}

void Navigator::fillTopicChildren(QStandardItem *node)
{
    if (node)
        db().FillTopicChildren(node);
}
