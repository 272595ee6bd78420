/*
 * Inserts documents one by one with bound statements and takes each auto-increment id right after
 * its insert, so the optional photo row can refer to it; photos are reused in turn, so with three
 * photos documents 0, 3 and 6 share the first.
 */
#include "PhotoDocuments.h"

#include "store/Connection.h"

namespace benchenv {

QList<qint64> addDocuments(store::Connection &connection, int count, const std::function<QString(int n)> &caption,
                           const QList<QByteArray> &photos)
{
    QList<qint64> ids;
    for (int n = 0; n < count; ++n) {
        connection.executeBound(
            QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum, list) VALUES (?, '1', '1', '1', ?)"),
            {caption(n), n + 1});
        ids << qint64(connection.lastInsertId());
        if (!photos.isEmpty())
            connection.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, NULL)"),
                                    {ids.last(), photos[n % photos.size()]});
    }
    return ids;
}

} // namespace benchenv
