#include "card/TopicChoice.h"

#include <QStandardItem>

namespace card {

namespace {

int levelOf(const QStandardItem *node)
{
    int level = 0;
    for (const QStandardItem *p = node->parent(); p; p = p->parent())
        ++level;
    return level;
}

} // namespace

TopicChoice buildTopicChoice(const QList<const QStandardItem *> &selected)
{
    TopicChoice choice;
    QString codes;
    for (const QStandardItem *node : selected) {
        if (!node)
            continue;
        codes.prepend(QLatin1Char(';'));
        choice.names.prepend(node->text() + QStringLiteral("; "));
        // The walk writes the node and its ancestors down to level 1; level 0 is never written.
        const QStandardItem *step = node;
        for (int i = levelOf(node); i > 0 && step; --i) {
            codes.prepend(QString::number(step->data(Qt::UserRole).toLongLong()) + QLatin1Char('.'));
            step = step->parent();
        }
    }
    choice.codes = codes;
    return choice;
}

} // namespace card
