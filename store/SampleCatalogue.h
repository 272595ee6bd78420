#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace store {
class Connection;
}

// Documents written straight into a catalogue, with their sort keys: a small sample to look
// around a fresh catalogue, and the rows that tests need.
namespace sample {

struct Document
{
    QString fnum;
    QString onum;
    QString dnum;
    int list = 1;
    QString caption;
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    QString location;
    QString annotation;
    QString topicList;
    QString author;
};

// Inserts the documents in batches; the sort keys and the date text are derived as a save does.
void insertDocuments(store::Connection &connection, const QList<Document> &documents);
// A topic row; returns its id.
qint64 insertTopic(store::Connection &connection, const QString &name, qint64 parentId);

// A few fonds, inventories and units, exact and approximate dates, and a small topic tree.
// Returns the number of documents written.
int fillSmallSample(store::Connection &connection);

} // namespace sample
