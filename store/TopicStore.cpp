#include "store/TopicStore.h"

#include "store/DBMod.h"
#include "store/Error.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <QStandardItemModel>

namespace topics {

QStringList TopicListEntries(const QString &topicList)
{
    QStringList entries;
    QString entry;
    auto finish = [&] {
        qsizetype start = 0;
        while (start < entry.size() && (entry[start] == u' ' || entry[start] == u'\t'))
            ++start;
        if (start < entry.size())
            entries << entry.mid(start);
        entry.clear();
    };
    for (const QChar c : topicList) {
        if (c == u';' || c == u'\r' || c == u'\n')
            finish();
        else
            entry += c;
    }
    finish();
    return entries;
}

QString LeafTopicId(const QString &path)
{
    if (path.isEmpty())
        return {};
    const qsizetype last = path.size() - 1;
    // The last "." before the final character (lastIndexOf counts a negative start from the end).
    const qsizetype dot = last == 0 ? -1 : path.lastIndexOf(u'.', last - 1);
    return path.mid(dot + 1, last - (dot + 1));
}

QString TopicListText(const QString &topicList, const std::function<std::optional<QString>(int id)> &name)
{
    QString text;
    for (const QString &entry : TopicListEntries(topicList)) {
        bool ok = false;
        const int id = LeafTopicId(entry).toInt(&ok);
        const std::optional<QString> found = ok && id > 0 ? name(id) : std::nullopt;
        text += found.value_or(kUndefinedTopic) + QStringLiteral("; ");
    }
    return text;
}

QString TopicPath(const QList<int> &idsFromLevel1)
{
    QString path;
    for (int id : idsFromLevel1)
        path += QString::number(id) + u'.';
    return path;
}

} // namespace topics

// ---------------------------------------------------------------- the data module's topic operations

namespace {

const QString kId = QStringLiteral("id");
const QString kTopic = QStringLiteral("topic");

QStandardItem *newTopicNode(const QString &name, int id)
{
    auto *node = new QStandardItem(name);
    node->setData(id, Qt::UserRole);
    node->setEditable(false);
    // Not loaded yet: one empty child with id 0 makes the view show an expand button.
    auto *placeholder = new QStandardItem();
    placeholder->setData(0, Qt::UserRole);
    placeholder->setEditable(false);
    node->appendRow(placeholder);
    return node;
}

// Opens myTopics on one level of the tree and leaves it closed and unfiltered afterwards,
// whatever happens in between.
class TopicLevel
{
public:
    TopicLevel(store::Dataset &topics, int parentId) : m_topics(topics)
    {
        m_topics.close();
        m_topics.setFilterSQL(QStringLiteral("parent_id = ") + QString::number(parentId));
        try {
            m_topics.open();
        } catch (...) {
            m_topics.setFilterSQL({});
            throw;
        }
    }
    ~TopicLevel()
    {
        m_topics.close();
        m_topics.setFilterSQL(QString());
    }
    TopicLevel(const TopicLevel &) = delete;
    TopicLevel &operator=(const TopicLevel &) = delete;

    // Calls add(name, id) for each topic of the level, in id order.
    template<typename Add>
    void forEach(Add add) const
    {
        const int id = m_topics.fieldIndex(kId);
        const int topic = m_topics.fieldIndex(kTopic);
        for (int row = 0; row < m_topics.recordCount(); ++row)
            add(m_topics.valueAt(row, topic).toString(), m_topics.valueAt(row, id).toInt());
    }

private:
    store::Dataset &m_topics;
};

// Changes go straight to the table; an open myTopics is read again so topic names stay current.
void reread(store::Dataset &topics)
{
    if (topics.isOpen())
        topics.refresh();
}

} // namespace

void TDBMod::FillTopicRoots(QStandardItemModel &tree)
{
    tree.removeRows(0, tree.rowCount());
    TopicLevel level(myTopics, 0);
    QStandardItem *root = tree.invisibleRootItem();
    level.forEach([root](const QString &name, int id) { root->appendRow(newTopicNode(name, id)); });
}

void TDBMod::FillTopicChildren(QStandardItem *node)
{
    // The placeholder (id 0) has no children of its own: parent_id 0 would be the top level.
    if (!node || node->data(Qt::UserRole).toInt() <= 0)
        return;
    // Loaded already: a node with no children left, or whose first child is a real topic.
    if (node->rowCount() == 0 || node->child(0)->data(Qt::UserRole).toInt() != 0)
        return;
    const int id = node->data(Qt::UserRole).toInt();
    node->removeRows(0, node->rowCount());
    TopicLevel level(myTopics, id);
    level.forEach([node](const QString &name, int childId) { node->appendRow(newTopicNode(name, childId)); });
}

int TDBMod::AddTopic(const QString &name, int parentId)
{
    MyServer.execute(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES (:topic, :parent)"),
                     {{QStringLiteral("topic"), name}, {QStringLiteral("parent"), parentId}});
    const int id = int(MyServer.lastInsertId());
    reread(myTopics);
    return id;
}

void TDBMod::DeleteTopic(int id)
{
    if (id <= 0)
        throw Error(QStringLiteral("Рубрика не выбрана"));
    // The topic and its direct children. Rows further down stay in the table, out of the tree:
    // documents that name them keep showing their names.
    MyServer.execute(QStringLiteral("DELETE FROM topics WHERE id = :id OR parent_id = :id"), {{QStringLiteral("id"), id}});
    reread(myTopics);
}

bool TDBMod::RenameTopic(int id, const QString &name)
{
    MyServer.execute(QStringLiteral("UPDATE topics SET topic = :newname WHERE id = :id"),
                     {{QStringLiteral("newname"), name}, {QStringLiteral("id"), id}});
    reread(myTopics);
    return true;
}

QString TDBMod::TopicListText()
{
    if (!myDocs.isOpen() || myDocs.recNo() < 0)
        return {};
    const QString list = myDocs.value(QStringLiteral("topic_list")).toString();
    if (topics::TopicListEntries(list).isEmpty())
        return {};

    myTopics.setFilterSQL(QString());
    myTopics.open();
    QHash<int, QString> names;
    const int idColumn = myTopics.fieldIndex(kId);
    const int topicColumn = myTopics.fieldIndex(kTopic);
    for (int row = 0; row < myTopics.recordCount(); ++row)
        names.insert(myTopics.valueAt(row, idColumn).toInt(), myTopics.valueAt(row, topicColumn).toString());
    return topics::TopicListText(list, [&names](int id) -> std::optional<QString> {
        const auto it = names.constFind(id);
        return it == names.constEnd() ? std::nullopt : std::optional<QString>(*it);
    });
}
