#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The topic list of a document (column topic_list): entries, each a topic path followed by ";".
// The path of a topic at level L >= 1 is the ids of its ancestors from level 1 down and then its
// own id, each followed by "." ("5.12." for topic 12 under the rubric 5); a level-0 topic has an
// empty path. The navigator finds a rubric X by the patterns "X.%" / "%;X.%" (level 1) and
// "%.X.%" (deeper levels).
//
// The tree operations themselves (FillTopicRoots, FillTopicChildren, AddTopic, DeleteTopic,
// RenameTopic, TopicListText) belong to the data module, TDBMod; they are defined in
// TopicStore.cpp.
namespace topics {

// What the display text shows for an entry whose topic no longer exists. It stands in the
// entry's place and is followed by "; " like a name: "Архитектура; Не определена; Парады; ".
inline const QString kUndefinedTopic = QStringLiteral("Не определена");

// The entries of a topic list: split at ";", CR and LF; blanks at the start of an entry
// skipped; empty entries dropped.
QStringList TopicListEntries(const QString &topicList);

// The chosen topic's id in a path, as text: "5.12." gives "12", "7." gives "7".
QString LeafTopicId(const QString &path);

// The display text of a topic list: each entry's topic name followed by "; ". name() gives the
// name of a topic id, or nothing when no such topic exists.
QString TopicListText(const QString &topicList, const std::function<std::optional<QString>(int id)> &name);

// The topic path of the topic ids from level 1 down ("5.12."). Empty for a level-0 topic.
QString TopicPath(const QList<int> &idsFromLevel1);

} // namespace topics
