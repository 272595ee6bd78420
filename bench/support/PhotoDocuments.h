#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace store {
class Connection;
}

namespace benchenv {

// Adds count documents to the connection's catalogue: fond 1, inventory 1, file unit 1, sheets
// 1..count, the n-th (from 0) captioned caption(n). With photos, the n-th document stores
// photos[n % photos.size()] as its image, without a thumbnail. Returns the new ids in order.
QList<qint64> addDocuments(store::Connection &connection, int count, const std::function<QString(int n)> &caption,
                           const QList<QByteArray> &photos = {});

} // namespace benchenv
