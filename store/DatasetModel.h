#pragma once

#include "store/Dataset.h"

#include <QAbstractTableModel>
#include <functional>

namespace store {

// A dataset seen by a grid: one model column per listed dataset column, one model row per
// visible row. Editing goes through the dataset, so its hooks run as for any other change.
class DatasetModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Column
    {
        QString field;
        QString title;
        // Display text of a value; the value's own text when empty.
        std::function<QString(const QVariant &)> format = {};
    };

    DatasetModel(Dataset &dataset, QList<Column> columns, QObject *parent = nullptr);

    Dataset &dataset() const { return m_dataset; }
    const QList<Column> &columns() const { return m_columns; }
    int fieldOf(int modelColumn) const; // the dataset's column index, -1 when closed or absent

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    void setEditable(bool editable) { m_editable = editable; }

private:
    Dataset &m_dataset;
    QList<Column> m_columns;
    bool m_editable = false;
    QModelIndexList m_persistentBefore;
    std::vector<int> m_persistentRows; // the fetched row behind each persistent index
};

} // namespace store
