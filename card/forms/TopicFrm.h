#pragma once

#include <QDialog>
#include <QList>
#include <QPersistentModelIndex>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TDBMod;

// The topic chooser: picks one or more topics for a document and maintains the topic tree.
class TTopicFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTopicFrm)
public:
    explicit TTopicFrm(QWidget *parent = nullptr);

    void setDataModule(TDBMod &db) { m_db = &db; }

    // The next showing starts with these topics selected (a document's topic list), so OK
    // without a change gives the same list back. Without it a showing starts with none.
    void presetTopics(const QString &topicList);

    // The results of the last OK.
    QString TopicCodes;
    QString TopicNames;

    QLabel *lblHint;
    QTreeView *tvTopics;
    QStandardItemModel *topicsModel;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QMenu *TopicPopup;
    QAction *N1;
    QAction *N2;
    QAction *N4;
    QAction *miExpandAll;
    QAction *miCollapseAll;
    QAction *N3;

    // The selected nodes in the order the user selected them.
    QList<QStandardItem *> selectedInOrder() const;
    QStandardItem *currentNode() const;

    void FormShow();
    void tvTopicsExpanding(QStandardItem *node);
    void tvTopicsContextPopup(const QPoint &pos);
    void btnOkClick();
    void N1Click();
    void N2Click();
    void N4Click();
    void N3Click();
    void miExpandAllClick();
    void miCollapseAllClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Asks for a name and adds the topic under the node (and parentId in the table).
    void addTopicNode(QStandardItem *parentNode, int parentId);
    TDBMod &db() const;
    void selectionChanged();
    void expandAll(QStandardItem *node, QList<qint64> &path);
    // Selects the nodes of the preset topic list, their ancestors expanded; no node becomes
    // current, so the commands still wait for one the user chooses.
    void selectPreset();
    // The node of a topic path ("5.12."): among the children of the top-level topics, then down.
    QStandardItem *nodeOfPath(const QString &path);

    QString m_preset;
    bool m_presetPending = false; // presetTopics() came before this showing
    bool m_presetShown = false;   // this showing started from m_preset
    bool m_presetting = false;
    bool m_touched = false;       // the user changed the selection since the showing

    TDBMod *m_db = nullptr;
    QList<QPersistentModelIndex> m_order; // selected nodes, oldest selection first
};
