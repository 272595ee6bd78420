#pragma once

#include <QList>
#include <QString>

class QStandardItem;

namespace card {

// What the topic chooser leaves for its caller.
struct TopicChoice
{
    QString codes; // the topic list: one path and ";" per selected topic
    QString names; // each selected topic's name followed by "; "
};

// Builds the topic list and the names from tree nodes (text = name, Qt::UserRole = id) given in
// the order the user selected them. Both come out in the reverse order of selection. A node's
// path holds the ids from level 1 down to the node; a top-level (level 0) node adds ";" alone.
TopicChoice buildTopicChoice(const QList<const QStandardItem *> &selected);

} // namespace card
