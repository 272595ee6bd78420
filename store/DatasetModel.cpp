/*
 * Presents a Dataset as a flat Qt table, turning each dataset signal into the matching model
 * notification so attached views stay in step. Reads go through fieldOf, which looks up a model
 * column's field name in the open dataset, and data then formats the value for display. Writes
 * move the dataset's current record to the edited row before setting the value. A reorder is
 * treated as a layout change: the persistent indexes are pinned to physical rows before it and
 * moved to their new visible positions after it.
 */
#include "store/DatasetModel.h"

#include "store/Error.h"

#include <QDate>

namespace store {

DatasetModel::DatasetModel(Dataset &dataset, QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(std::move(columns))
{
    connect(&m_dataset, &Dataset::rowsAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&m_dataset, &Dataset::rowsReset, this, [this] { endResetModel(); });
    // A re-sort keeps the rows: the grid keeps its state and its current row follows the row.
    connect(&m_dataset, &Dataset::rowsAboutToBeReordered, this, [this] {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Snapshot taken while the old order still holds; m_persistentRows is filled in the same
        // order, so entry i is the physical row behind persistent index i.
        m_persistentBefore = persistentIndexList();
        m_persistentRows.clear();
        for (const QModelIndex &index : std::as_const(m_persistentBefore))
            m_persistentRows.push_back(m_dataset.physicalRow(index.row()));
    });
    connect(&m_dataset, &Dataset::rowsReordered, this, [this] {
        const std::vector<int> positions = m_dataset.visiblePositions();
        QModelIndexList after;
        for (qsizetype i = 0; i < m_persistentBefore.size(); ++i) {
            // visiblePositions is indexed by physical row. For example, an index on visible row 3
            // whose physical row is 7 moves to row 0 when positions[7] is 0; a negative position
            // gives an invalid index, which the view drops.
            const int row = positions[size_t(m_persistentRows[size_t(i)])];
            after << (row < 0 ? QModelIndex() : index(row, m_persistentBefore[i].column()));
        }
        changePersistentIndexList(m_persistentBefore, after);
        // Emptied so that the next reorder starts from a fresh snapshot.
        m_persistentBefore.clear();
        m_persistentRows.clear();
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    });
    connect(&m_dataset, &Dataset::rowChanged, this, [this](int row) {
        // One row change refreshes every model column, from 0 to columnCount() - 1.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(&m_dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&m_dataset, &Dataset::rowInserted, this, [this] { endInsertRows(); });
    connect(&m_dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&m_dataset, &Dataset::rowRemoved, this, [this] { endRemoveRows(); });
}

int DatasetModel::fieldOf(int modelColumn) const
{
    // A column past the list or a closed dataset gives -1 without asking the dataset.
    if (modelColumn < 0 || modelColumn >= m_columns.size() || !m_dataset.isOpen())
        return -1;
    return m_dataset.columnIndex(m_columns[modelColumn].field);
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children, and a closed dataset shows zero rows.
    return parent.isValid() || !m_dataset.isOpen() ? 0 : m_dataset.recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int field = fieldOf(index.column());
    // The row is checked against the dataset's current count, so a view asking for a row beyond it
    // gets an empty value.
    if (field < 0 || index.row() >= m_dataset.recordCount())
        return {};
    QVariant value;
    try {
        value = m_dataset.valueAt(index.row(), field);
    } catch (const std::exception &e) {
        // A row that cannot be read now (the connection is gone) shows empty; painting goes on.
        qWarning("%s", e.what());
        return {};
    }
    // Editors get the raw typed value; only the display role is turned into text.
    if (role == Qt::EditRole)
        return value;
    const Column &column = m_columns[index.column()];
    // A column's own formatter takes precedence, and it also receives null values.
    if (column.format)
        return column.format(value);
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    return value.toString();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Cells are editable only when the model allows editing and the dataset is not read-only.
    if (m_editable && !m_dataset.isReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_editable)
        return false;
    const int field = fieldOf(index.column());
    if (field < 0)
        return false;
    // setValue works on the dataset's current record, so the cursor moves to the edited row first,
    // and only when it is elsewhere.
    if (m_dataset.recNo() != index.row())
        m_dataset.setRecNo(index.row());
    m_dataset.setValue(field, value);
    return true;
}

} // namespace store
