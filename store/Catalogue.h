#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace store {

class Connection;

// The tables every catalogue holds.
const QStringList &catalogueTables();

// The catalogue's tables that the connection's database lacks (all of them when no database
// is in use); empty for a whole catalogue.
QStringList missingCatalogueTables(Connection &connection);
// Throws Error unless the connection's database is a whole catalogue, so a database that is
// not one (a system database, another program's, one left half-made) is never taken for it.
void requireWholeCatalogue(Connection &connection);

// The indexes of `documents` that the list, the navigator, the search and the start (documents
// left unfinished by an import) lean on at a million rows, as "name (columns)"; the creation
// script makes them too.
const QStringList &documentIndexes();
// Those of documentIndexes() that the connection's catalogue lacks (one made by an earlier
// version of the program).
QStringList missingDocumentIndexes(Connection &connection);
// Adds the missing ones in one ALTER TABLE: the server builds the table anew beside the old one
// and swaps them only when done, so the rows stay whole whatever happens meanwhile.
void addMissingDocumentIndexes(Connection &connection);

// The primary key of each catalogue table, as the creation script makes it.
const QList<std::pair<QString, QString>> &cataloguePrimaryKeys();
// The catalogue tables without a primary key (`settings` of a catalogue made before had only a
// unique key on its name).
QStringList tablesWithoutPrimaryKey(Connection &connection);
// Gives those tables their primary key, the table built anew beside the old one as for the
// indexes; a table whose rows break the key keeps going without it.
void addMissingPrimaryKeys(Connection &connection);

// On a server: what keeps the catalogue from being fit for a cluster (a table that is not
// InnoDB, a table without a primary key), told with the statements that mend it; empty when
// the catalogue is fit, and always on the embedded server, which keeps its own engine.
QString clusterUnfitness(Connection &connection);

// Makes the database `name` a whole catalogue from the creation script: the database is made
// when missing, and the catalogue tables it lacks are made under a scratch database and moved
// into it by one RENAME TABLE, so a crash at any moment leaves either the catalogue as it was
// or a whole one. A database holding tables of another kind is refused with a plain message,
// nothing changed. `fill`, when given, writes rows into the new tables before they move (it runs
// only when all of them are new). The connection is left on `name`.
void createCatalogue(Connection &connection, const QString &name, const QString &schemaPath,
                     const std::function<void(Connection &)> &fill = {});

// The scratch database createCatalogue works in for `name`.
QString stagingDatabaseName(const QString &name);

} // namespace store
