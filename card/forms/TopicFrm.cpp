/*
 * Lets the user pick topics from a tree that is read lazily from the data module, and keeps the
 * order in which nodes were selected. FormShow refills the tree on each show the program asks for
 * and, after presetTopics, selects the document's current list. selectionChanged records the
 * selection order and whether the user changed anything. btnOkClick turns the result into
 * TopicCodes and TopicNames, handing back the preset list unchanged when the selection was never
 * touched. A context menu adds, renames and deletes topics in the store and in the tree together.
 */
#include "card/forms/TopicFrm.h"

#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/Shared.h"
#include "ui/TreeView.h"
#include "card/TopicChoice.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/TopicStore.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {
const QString kCaption = QStringLiteral("Название для рубрики");
const QString kNewTopic = QStringLiteral("Новая рубрика");
} // namespace

TTopicFrm::TTopicFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TopicFrm"));
    setWindowTitle(QStringLiteral("Выберите тематику"));
    setProperty("HelpContext", 1060);
    resize(380, 440);

    lblHint = new QLabel(QStringLiteral("Удерживайте нажатой клавишу Ctrl, чтобы выбрать несколько рубрик. "
                                        "Добавить или удалить рубрики можно через контектсное меню."));
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);

    topicsModel = new QStandardItemModel(this);
    auto *tree = new TTreeView;
    tree->setRangeSelection(false); // a plain click selects one node, Ctrl+click adds one
    tvTopics = tree;
    tvTopics->setObjectName(QStringLiteral("tvTopics"));
    tvTopics->setModel(topicsModel);
    tvTopics->setHeaderHidden(true);
    tvTopics->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvTopics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTopics->setContextMenuPolicy(Qt::CustomContextMenu);
    tvTopics->setAccessibleName(QStringLiteral("Рубрики"));
    // When a node is expanded, its children are read, replacing the id-0 placeholder row.
    connect(tvTopics, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { guarded([&] { tvTopicsExpanding(topicsModel->itemFromIndex(index)); })(); });
    connect(tvTopics, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { guarded([&] { tvTopicsContextPopup(pos); })(); });
    connect(tvTopics->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TTopicFrm::selectionChanged);
    tvTopics->viewport()->installEventFilter(this);

    TopicPopup = new QMenu(this);
    TopicPopup->setObjectName(QStringLiteral("TopicPopup"));
    auto item = [this](const char *name, const QString &text, void (TTopicFrm::*handler)()) {
        QAction *a = TopicPopup->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
        return a;
    };
    N1 = item("N1", QStringLiteral("&Новая рубрика..."), &TTopicFrm::N1Click);
    N2 = item("N2", QStringLiteral("Новая по&друбрика..."), &TTopicFrm::N2Click);
    N4 = item("N4", QStringLiteral("&Переименовать..."), &TTopicFrm::N4Click);
    TopicPopup->addSeparator();
    miExpandAll = item("miExpandAll", QStringLiteral("&Развернуть все"), &TTopicFrm::miExpandAllClick);
    miCollapseAll = item("miCollapseAll", QStringLiteral("&Свернуть все"), &TTopicFrm::miCollapseAllClick);
    TopicPopup->addSeparator();
    N3 = item("N3", QStringLiteral("&Удалить"), &TTopicFrm::N3Click);

    btnOk = new QPushButton(QStringLiteral("ОК"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Neither button becomes the default on focus, so Enter in the tree does not press them.
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Отмена"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, guarded([this] {
        // The answer is built before accept, so callers can read TopicCodes once the dialog has
        // closed.
        btnOkClick();
        accept();
    }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblHint);
    layout->addWidget(tvTopics, 1);
    layout->addLayout(buttons);
}

TDBMod &TTopicFrm::db() const { return ui::dataModule(m_db); }

void TTopicFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show the program asks for refreshes the tree; a spontaneous one, such as the system
    // restoring the window, keeps the user's selection.
    if (event->spontaneous())
        return;
    if (parentWidget() == nullptr) {
        // Centred on the window that opens it.
        if (QWidget *owner = QApplication::activeWindow(); owner && owner != this)
            move(owner->geometry().center() - rect().center());
    }
    guarded([this] { FormShow(); })();
}

bool TTopicFrm::eventFilter(QObject *watched, QEvent *event)
{
    // A right click makes the node under the mouse current and adds it to the selection,
    // keeping the nodes chosen before.
    if (watched == tvTopics->viewport() && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        const QModelIndex index = tvTopics->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (index.isValid())
            tvTopics->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
        // The press is always consumed, even off a node, so the view never replaces the selection;
        // the menu itself comes from the context-menu request.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TTopicFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        guarded([this] {
            // Uses the same help context as the HelpContext property set in the constructor.
            showHelpTopic(this, db().ProgramDir, 1060);
        })();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TTopicFrm::presetTopics(const QString &topicList)
{
    m_preset = topicList;
    // The preset applies to the next show the program asks for only.
    m_presetPending = true;
}

void TTopicFrm::FormShow()
{
    // The preset belongs to one showing: a later show without presetTopics starts with nothing
    // selected.
    m_presetShown = std::exchange(m_presetPending, false);
    m_presetting = true;
    // m_presetting keeps the refill and the preset from setting m_touched, and m_touched is
    // cleared on leaving, so only later user changes count.
    const auto done = qScopeGuard([this] {
        m_presetting = false;
        m_touched = false;
    });
    m_order.clear();
    tvTopics->selectionModel()->clear();
    db().FillTopicRoots(*topicsModel);
    tvTopics->collapseAll();
    // The order is emptied again after the refill and collapse, so the preset's selection starts
    // from an empty order.
    m_order.clear();
    if (m_presetShown)
        selectPreset();
}

QStandardItem *TTopicFrm::nodeOfPath(const QString &path)
{
    QList<int> ids;
    for (const QString &part : path.split(u'.', Qt::SkipEmptyParts))
        ids << part.toInt();
    if (ids.isEmpty())
        return nullptr; // a top-level topic: never part of a list
    // Reads the parent's children on demand, so a path can reach nodes that were never expanded.
    const auto childWithId = [this](QStandardItem *parent, int id) -> QStandardItem * {
        db().FillTopicChildren(parent);
        for (int row = 0; row < parent->rowCount(); ++row)
            if (parent->child(row)->data(Qt::UserRole).toInt() == id)
                return parent->child(row);
        return nullptr;
    };
    QStandardItem *roots = topicsModel->invisibleRootItem();
    QStandardItem *node = nullptr;
    // The first id is looked for among the children of every top-level node: "5.9" finds topic 5
    // under any root, then topic 9 below it.
    for (int row = 0; row < roots->rowCount() && !node; ++row)
        node = childWithId(roots->child(row), ids.first());
    for (int i = 1; i < ids.size() && node; ++i)
        node = childWithId(node, ids[i]);
    return node;
}

void TTopicFrm::selectPreset()
{
    const QStringList entries = topics::TopicListEntries(m_preset);
    // Selected from the last entry to the first: the list comes out in the reverse order of
    // selection, so an unchanged selection gives the same list.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        QStandardItem *node = nodeOfPath(*entry);
        if (!node)
            continue;
        // Ancestors are expanded so each selected node is visible.
        for (QStandardItem *up = node->parent(); up; up = up->parent())
            tvTopics->expand(up->index());
        tvTopics->selectionModel()->select(node->index(), QItemSelectionModel::Select);
    }
}

void TTopicFrm::selectionChanged()
{
    if (!m_presetting)
        m_touched = true;
    // Keeps the order of selection: nodes that left the selection go, new ones join at the end.
    const QModelIndexList now = tvTopics->selectionModel()->selectedIndexes();
    // For example, if the order is A, B and B, C are now selected, the new order is B, C; adding
    // or dropping nodes never reorders the rest.
    QList<QPersistentModelIndex> kept;
    for (const QPersistentModelIndex &i : m_order)
        if (i.isValid() && now.contains(QModelIndex(i)))
            kept << i;
    for (const QModelIndex &i : now)
        if (!kept.contains(QPersistentModelIndex(i)))
            kept << QPersistentModelIndex(i);
    m_order = kept;
}

QList<QStandardItem *> TTopicFrm::selectedInOrder() const
{
    QList<QStandardItem *> nodes;
    for (const QPersistentModelIndex &i : m_order)
        if (i.isValid())
            if (QStandardItem *node = topicsModel->itemFromIndex(i))
                nodes << node;
    return nodes;
}

QStandardItem *TTopicFrm::currentNode() const
{
    const QModelIndex current = tvTopics->currentIndex();
    return current.isValid() ? topicsModel->itemFromIndex(current) : nullptr;
}

void TTopicFrm::tvTopicsExpanding(QStandardItem *node)
{
    if (node)
        db().FillTopicChildren(node);
}

void TTopicFrm::tvTopicsContextPopup(const QPoint &pos)
{
    const QModelIndex index = tvTopics->indexAt(pos);
    if (index.isValid())
        tvTopics->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
    TopicPopup->popup(tvTopics->viewport()->mapToGlobal(pos));
}

void TTopicFrm::btnOkClick()
{
    TopicCodes.clear();
    TopicNames.clear();
    // While m_touched is false, the selection is still the preset's, so the stored codes are kept
    // as they are.
    if (m_presetShown && !m_touched) {
        // The document's own list, entries the tree cannot show (topics deleted since) included.
        TopicCodes = m_preset;
        for (const QString &entry : topics::TopicListEntries(m_preset)) {
            const QStandardItem *node = nodeOfPath(entry);
            // nodeOfPath may read tree levels as it goes; an entry it cannot reach gets
            // kUndefinedTopic.
            TopicNames += (node ? node->text() : topics::kUndefinedTopic) + QStringLiteral("; ");
        }
        return;
    }
    QList<const QStandardItem *> nodes;
    for (QStandardItem *node : selectedInOrder())
        nodes << node;
    // Nodes are passed in the order they were selected.
    const card::TopicChoice choice = card::buildTopicChoice(nodes);
    TopicCodes = choice.codes;
    TopicNames = choice.names;
}

void TTopicFrm::N1Click()
{
    // A new rubric belongs under the tree's first node (so it is a level-1 rubric, as the tree
    // shows it); an empty tree gets it as its first top-level topic.
    QStandardItem *root = topicsModel->invisibleRootItem();
    QStandardItem *first = root->rowCount() > 0 ? root->child(0) : nullptr;
    addTopicNode(first ? first : root, first ? first->data(Qt::UserRole).toInt() : 0);
}

void TTopicFrm::N2Click()
{
    QStandardItem *current = currentNode();
    // Nothing is added when there is no current node or when it is an id-0 placeholder.
    if (!current || current->data(Qt::UserRole).toInt() == 0)
        return;
    addTopicNode(current, current->data(Qt::UserRole).toInt());
}

void TTopicFrm::addTopicNode(QStandardItem *parentNode, int parentId)
{
    const QString name = Dialogs::instance().inputBox(kCaption, QStringLiteral("Введите название рубрики"), kNewTopic);
    // An answer equal to the default text counts as giving up, so no topic with exactly that name
    // can be added through this box.
    if (name == kNewTopic)
        return;
    const int id = db().AddTopic(name, parentId);
    // A parent whose children were never read reads them now, the new topic among them; one
    // read before gets the new node added.
    QStandardItem *root = topicsModel->invisibleRootItem();
    // The invisible root is not a topic and is never read; its new child is found or appended
    // below.
    if (parentNode != root)
        db().FillTopicChildren(parentNode);
    QStandardItem *node = nullptr;
    for (int row = 0; row < parentNode->rowCount() && !node; ++row)
        if (parentNode->child(row)->data(Qt::UserRole).toInt() == id)
            node = parentNode->child(row);
    // The node is appended without a placeholder child, since a new topic has no children yet.
    if (!node) {
        node = new QStandardItem(name);
        node->setData(id, Qt::UserRole);
        node->setEditable(false);
        parentNode->appendRow(node);
    }
    // The new topic is shown and joins the selection, as the node the user works on now.
    for (QStandardItem *up = parentNode; up && up != root; up = up->parent())
        tvTopics->expand(up->index());
    // Select adds to the selection, so selectionChanged appends the new node to the order and
    // marks the selection as touched.
    tvTopics->selectionModel()->setCurrentIndex(node->index(), QItemSelectionModel::Select);
    tvTopics->scrollTo(node->index());
}

void TTopicFrm::N4Click()
{
    QStandardItem *current = currentNode();
    if (!current || current->data(Qt::UserRole).toInt() == 0)
        return;
    const QString name = Dialogs::instance().inputBox(kCaption, QStringLiteral("Введите новое название"), current->text());
    // An unchanged name writes nothing.
    if (name == current->text())
        return;
    db().RenameTopic(current->data(Qt::UserRole).toInt(), name);
    current->setText(name);
}

void TTopicFrm::N3Click()
{
    QStandardItem *current = currentNode();
    if (!current || current->data(Qt::UserRole).toInt() == 0)
        return;
    // The confirmation's default button is No, so Enter alone does not delete.
    if (!Dialogs::instance().confirm(QStringLiteral("Уверены, что хотите удалить рубрику «%1»?").arg(current->text()),
                                     QStringLiteral("Удаление"), Dialogs::Icon::Warning, QMessageBox::No))
        return;
    // The store deletes the topic first; the tree row is then removed from its parent, or from the
    // invisible root for a top-level node.
    db().DeleteTopic(current->data(Qt::UserRole).toInt());
    QStandardItem *parent = current->parent() ? current->parent() : topicsModel->invisibleRootItem();
    parent->removeRow(current->row());
}

void TTopicFrm::expandAll(QStandardItem *node, QList<qint64> &path)
{
    const qint64 id = node->data(Qt::UserRole).toLongLong();
    // path holds the ids of the node's ancestors, so a cycle in the data stops the recursion
    // instead of running for ever; each id is popped again on the way back.
    if (id == 0 || path.contains(id)) // a placeholder, or a topic that is its own ancestor
        return;
    // Children are read before expanding, so the placeholder is replaced and the recursion reaches
    // real topics.
    db().FillTopicChildren(node);
    tvTopics->expand(node->index());
    path << id;
    for (int i = 0; i < node->rowCount(); ++i)
        expandAll(node->child(i), path);
    path.removeLast();
}

void TTopicFrm::miExpandAllClick()
{
    QStandardItem *root = topicsModel->invisibleRootItem();
    QList<qint64> path;
    for (int i = 0; i < root->rowCount(); ++i)
        expandAll(root->child(i), path);
}

void TTopicFrm::miCollapseAllClick() { tvTopics->collapseAll(); }
