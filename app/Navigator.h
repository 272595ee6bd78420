#pragma once

#include <QObject>
#include <QString>

class QModelIndex;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TMainFrm;
class TDBMod;

// The navigator tree of the main window: by fonds (fond, inventory, file unit, read level by
// level on first expansion) or by topics. Each node keeps its full value in Qt::UserRole (the
// shelf-mark part, or the topic id), so values are never taken back from the node texts.
class Navigator final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Navigator)
public:
    Navigator(TMainFrm &form, QTreeView &tree);

    bool fondsMode() const { return m_fondsMode; }
    QStandardItemModel &model() const { return *m_model; }

    // Rebuilds the tree with the fonds (root "Все фонды" and one node per fond).
    void FillFonds();
    void actFondsExecute();
    void actTopicsExecute();
    // Reads a node's children on its first expansion.
    void tvNavTreeExpanding(const QModelIndex &index);
    // Narrows the list to the chosen node.
    void tvNavTreeChange(const QModelIndex &index);
    // Clears every narrowing of the list and selects the first node.
    void N4Click();
    // Moves the fonds tree to a unit, creating the nodes that are missing.
    void SelectNavigatorUnit(const QString &fond, const QString &opis, const QString &unit);

    static int levelOf(const QModelIndex &index);

private:
    TDBMod &db() const;
    void fondsChange(const QModelIndex &index);
    void topicChange(const QModelIndex &index);
    void expandFonds(QStandardItem *node, int level);
    void fillTopicRoots();
    void fillTopicChildren(QStandardItem *node);
    void showCount();
    QStandardItem *childWithValue(QStandardItem *parent, const QString &value) const;

    TMainFrm &m_form;
    QTreeView &m_tree;
    QStandardItemModel *m_model;
    bool m_fondsMode = true;
};

// Tree nodes: the node text and the value it stands for.
QStandardItem *newNavNode(const QString &text, const QVariant &value);
// Adds the empty-text child that marks a node as not read yet.
void addPlaceholder(QStandardItem *node);
bool hasPlaceholder(const QStandardItem *node);
