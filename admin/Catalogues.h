#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace store {
class Connection;
}

// The catalogues that one server keeps side by side: the one in use, the ones restored from
// backups and the ones left behind by a restore.
namespace admin {

struct CatalogueInfo
{
    QString name;
    qint64 bytes = 0;  // its tables' data and indexes
    QDateTime changed; // the last change of any of its tables
};

// The server's catalogues (the databases that hold a "documents" table), by name.
QList<CatalogueInfo> listCatalogues(store::Connection &connection);

// Drops a catalogue. The one in use (current) and a database that is no catalogue are refused
// with a message saying why.
void deleteCatalogue(store::Connection &connection, const QString &name, const QString &current);

// The catalogue the program used before it moved to the one in use (a restore or a return),
// as Vorlan.ini keeps it; empty when there is none.
QString previousCatalogue(const QString &iniPath);

// The size in the units a person reads: "512 байт", "1,5 МБ".
QString sizeText(qint64 bytes);

} // namespace admin
