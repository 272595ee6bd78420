/*
 * Checks a MariaDB database against the catalogue's fixed layout and brings it into line. Three
 * static lists name what every catalogue must have: its tables, the indexes of documents and each
 * table's primary key. Each check compares one list with what the server reports for the
 * connection's current database (SHOW TABLES, SHOW INDEX, information_schema), and the matching
 * add function issues ALTER TABLE for the gap. createCatalogue builds the missing tables in a
 * scratch database named from the target's hash, moves them over and ends on the target, so the
 * checks that read DATABASE() then look at the new catalogue.
 */
#include "store/Catalogue.h"

#include "store/Connection.h"
#include "store/Error.h"
#include "store/Script.h"

#include <QCryptographicHash>
#include <QFile>

namespace store {

namespace {

// Names of the tables in database as the server reports them, read from the first column of SHOW
// TABLES; the name is quoted, so a backtick in it cannot end the identifier early.
QStringList tablesOf(Connection &connection, const QString &database)
{
    QStringList tables;
    Result r = connection.query(QStringLiteral("SHOW TABLES FROM ") + Connection::quoteIdentifier(database));
    while (r.next())
        tables << r.text(0);
    return tables;
}

// The session's default database, or a null string when none is selected: DATABASE() then yields
// SQL NULL, which text() turns into an empty QString.
QString currentDatabase(Connection &connection)
{
    Result r = connection.query(QStringLiteral("SELECT DATABASE()"));
    return r.next() ? r.text(0) : QString();
}

// Whether a database called name is on the server, matched with or without case as the server's
// lower_case_table_names setting decides.
bool databaseExists(Connection &connection, const QString &name)
{
    const QStringList names = connection.databaseNames();
    return connection.namesIgnoreCase() ? names.contains(name, Qt::CaseInsensitive)
                                        : names.contains(name, Qt::CaseSensitive);
}

} // namespace

// Built once on first call and shared by reference; the order here is the order in which missing
// tables are listed in messages.
const QStringList &catalogueTables()
{
    static const QStringList tables = {QStringLiteral("documents"), QStringLiteral("photos"),
                                       QStringLiteral("publications"), QStringLiteral("topics"),
                                       QStringLiteral("settings")};
    return tables;
}

// Example: a database holding only documents and photos yields publications, topics and settings.
// Names are compared with case, as SHOW TABLES returns them.
QStringList missingCatalogueTables(Connection &connection)
{
    const QString database = currentDatabase(connection);
    // With no database in use there is nothing to look in, so every table counts as missing.
    if (database.isEmpty())
        return catalogueTables();
    const QStringList present = tablesOf(connection, database);
    QStringList missing;
    for (const QString &table : catalogueTables())
        if (!present.contains(table))
            missing << table;
    return missing;
}

// Returns quietly for a whole catalogue; otherwise the message tells apart a session with no
// database chosen from a database that lacks the named tables.
void requireWholeCatalogue(Connection &connection)
{
    const QStringList missing = missingCatalogueTables(connection);
    if (missing.isEmpty())
        return;
    // Read again here because missingCatalogueTables does not pass the name back; empty means the
    // session has no default database.
    const QString database = currentDatabase(connection);
    if (database.isEmpty())
        throw Error(QStringLiteral("Не указано название базы данных каталога"));
    throw Error(QStringLiteral("База данных «%1» не является каталогом программы: в ней нет таблиц %2")
                    .arg(database, missing.join(QStringLiteral(", "))));
}

// Each entry is the index name, a space and its column list, ready to follow ADD INDEX in an ALTER
// TABLE.
const QStringList &documentIndexes()
{
    static const QStringList indexes = {QStringLiteral("idx_fond_order (fond_id, fnum)"),
                                        QStringLiteral("idx_shelf (fnum, onum, opis_id, unit_id, dnum)"),
                                        QStringLiteral("idx_year (year)"),
                                        QStringLiteral("idx_file (file)")};
    return indexes;
}

// SHOW INDEX gives one row per column of each index, so a name may repeat; only names are
// compared, so an index of a listed name counts as present whatever its columns.
QStringList missingDocumentIndexes(Connection &connection)
{
    QStringList present;
    Result r = connection.query(QStringLiteral("SHOW INDEX FROM documents"));
    const int keyName = r.columnIndex(QStringLiteral("Key_name"));
    while (r.next())
        present << r.text(keyName);
    QStringList missing;
    for (const QString &index : documentIndexes())
        if (!present.contains(index.section(QLatin1Char(' '), 0, 0), Qt::CaseInsensitive))
            missing << index;
    return missing;
}

void addMissingDocumentIndexes(Connection &connection)
{
    const QStringList missing = missingDocumentIndexes(connection);
    if (missing.isEmpty())
        return;
    // With idx_year and idx_file missing, the statement reads ALTER TABLE documents ADD INDEX
    // idx_year (year), ADD INDEX idx_file (file): one rebuild of the table for all of them.
    connection.execute(QStringLiteral("ALTER TABLE documents ADD INDEX ")
                       + missing.join(QStringLiteral(", ADD INDEX ")));
}

// Pairs of table and key column; lookups scan the list by table name, and a table not listed gets
// no column.
const QList<std::pair<QString, QString>> &cataloguePrimaryKeys()
{
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("documents"), QStringLiteral("id")},  {QStringLiteral("photos"), QStringLiteral("doc_id")},
        {QStringLiteral("publications"), QStringLiteral("id")}, {QStringLiteral("topics"), QStringLiteral("id")},
        {QStringLiteral("settings"), QStringLiteral("name")}};
    return keys;
}

namespace {

// The catalogue tables of the connection's database with their storage engine.
QList<std::pair<QString, QString>> tableEngines(Connection &connection)
{
    // The fixed table names are written as quoted literals in the IN list; sorting by name fixes
    // the order in which faults are reported.
    QStringList quoted;
    for (const QString &table : catalogueTables())
        quoted << QLatin1Char('\'') + table + QLatin1Char('\'');
    Result r = connection.query(QStringLiteral("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES "
                                               "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN (%1) "
                                               "ORDER BY TABLE_NAME")
                                    .arg(quoted.join(QStringLiteral(", "))));
    QList<std::pair<QString, QString>> engines;
    while (r.next())
        engines.append({r.text(0), r.text(1)});
    return engines;
}

} // namespace

// Reads every table of the current database that has a primary key and returns the catalogue
// tables not among them, compared without case; a catalogue table that is absent altogether is
// returned too.
QStringList tablesWithoutPrimaryKey(Connection &connection)
{
    Result r = connection.query(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLE_CONSTRAINTS "
                                               "WHERE TABLE_SCHEMA = DATABASE() AND CONSTRAINT_TYPE = 'PRIMARY KEY'"));
    QStringList keyed;
    while (r.next())
        keyed << r.text(0);
    QStringList missing;
    for (const QString &table : catalogueTables())
        if (!keyed.contains(table, Qt::CaseInsensitive))
            missing << table;
    return missing;
}

// Each table is altered in its own statement, so one that fails still leaves the others to be
// keyed.
void addMissingPrimaryKeys(Connection &connection)
{
    for (const QString &table : tablesWithoutPrimaryKey(connection)) {
        QString column;
        // Finds the key column for this table in cataloguePrimaryKeys.
        for (const auto &[name, key] : cataloguePrimaryKeys())
            if (name == table)
                column = key;
        // Only a DbError is caught here; any other exception leaves the loop and reaches the
        // caller.
        try {
            connection.execute(QStringLiteral("ALTER TABLE ") + Connection::quoteIdentifier(table)
                               + QStringLiteral(" ADD PRIMARY KEY (") + Connection::quoteIdentifier(column)
                               + QLatin1Char(')'));
        } catch (const DbError &e) {
            // Rows that share a key value, or no right to alter the table: the start tells what
            // to do (clusterUnfitness), and the catalogue works on as before meanwhile.
            qWarning("The primary key of %s was not added: %s", qPrintable(table), qPrintable(e.message()));
        }
    }
}

// Collects each fault together with the statement that mends it, for the tables of the current
// database: first the engines, then the missing primary keys.
QString clusterUnfitness(Connection &connection)
{
    // The embedded server is not in a cluster, so nothing is reported there.
    if (!connection.params().remote)
        return {};
    // Statements name each table with its database, so the administrator can run them in a session
    // that has no default database or a different one.
    const QString database = Connection::quoteIdentifier(currentDatabase(connection));
    QStringList faults, statements;
    for (const auto &[table, engine] : tableEngines(connection)) {
        // Engine names are compared without case; an InnoDB table adds nothing.
        if (engine.compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0)
            continue;
        faults << QStringLiteral("таблица %1 хранится в %2, а не в InnoDB").arg(table, engine);
        statements << QStringLiteral("ALTER TABLE %1.%2 ENGINE=InnoDB;").arg(database, Connection::quoteIdentifier(table));
    }
    // A table that lacks both a key and InnoDB appears in both lists, with a statement for each.
    for (const QString &table : tablesWithoutPrimaryKey(connection)) {
        faults << QStringLiteral("у таблицы %1 нет первичного ключа").arg(table);
        for (const auto &[name, key] : cataloguePrimaryKeys())
            if (name == table)
                statements << QStringLiteral("ALTER TABLE %1.%2 ADD PRIMARY KEY (%3);")
                                  .arg(database, Connection::quoteIdentifier(table), key);
    }
    // An empty string means fit, the same answer as for the embedded server above.
    if (faults.isEmpty())
        return {};
    return QStringLiteral("Каталог «%1» на сервере %2 не готов к работе в кластере серверов: %3. Кластер Galera "
                          "передаёт на другие узлы только строки таблиц InnoDB с первичным ключом, и изменения в "
                          "остальных таблицах на других узлах не видны и могут быть потеряны.\n\n"
                          "Попросите администратора сервера выполнить один раз, на любом из серверов (для большого "
                          "каталога это займёт время, пока работа с каталогом остановлена):\n%4")
        .arg(currentDatabase(connection), addressText(connection.currentServer()),
             faults.join(QStringLiteral("; ")), statements.join(QLatin1Char('\n')));
}

// The same name always yields the same scratch name, so a database left by a crashed attempt is
// found and dropped by the next one. Only 16 hex digits of the SHA-1 are kept, so the name is 28
// characters whatever the length of name.
QString stagingDatabaseName(const QString &name)
{
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("talvira_new_") + QString::fromLatin1(hash);
}

void createCatalogue(Connection &connection, const QString &name, const QString &schemaPath,
                     const std::function<void(Connection &)> &fill)
{
    const QString target = Connection::quoteIdentifier(name);
    const QString stagingName = stagingDatabaseName(name);
    const QString staging = Connection::quoteIdentifier(stagingName);
    // Checked before anything on the server changes, so a wrong path leaves every database as it
    // was.
    if (!QFile::exists(schemaPath))
        throw Error(QStringLiteral("Не найден файл %1").arg(schemaPath));

    // present holds the target's tables when the target exists; a foreign table among them stops
    // the call here, still before any change.
    const bool existed = databaseExists(connection, name);
    const QStringList present = existed ? tablesOf(connection, name) : QStringList();
    for (const QString &table : present)
        if (!catalogueTables().contains(table))
            throw Error(QStringLiteral("База данных «%1» уже содержит другие таблицы (%2) и не может стать "
                                       "каталогом. Укажите другое название.")
                            .arg(name, table));

    // The scratch database is made afresh: one left by a crash holds nothing worth keeping.
    connection.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + staging);
    // The scratch database gets the catalogue's character set and collation, so tables the script
    // creates without their own settings take these.
    connection.execute(QStringLiteral("CREATE DATABASE ") + staging
                       + QStringLiteral(" CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
    // Set only when this call itself created the target, so the cleanup below never drops a
    // database that was there before.
    bool madeTarget = false;
    try {
        // The script's statements name no database, so making staging the default puts every table
        // it creates there.
        connection.execute(QStringLiteral("USE ") + staging);
        runScriptFile(connection, schemaPath);
        // made lists every table the script created; those the target already has are left out of
        // the moves, so existing tables and their rows stay untouched.
        const QStringList made = tablesOf(connection, stagingName);
        QStringList moves;
        for (const QString &table : made) {
            if (present.contains(table))
                continue;
            const QString t = Connection::quoteIdentifier(table);
            moves << staging + QLatin1Char('.') + t + QStringLiteral(" TO ") + target + QLatin1Char('.') + t;
        }
        // fill runs while staging is still the default database, so its rows go into the new
        // tables; it is skipped when the target already had any table.
        if (fill && present.isEmpty())
            fill(connection);
        if (!existed) {
            connection.execute(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + target
                               + QStringLiteral(" CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
            // CREATE DATABASE IF NOT EXISTS reports one affected row when it made the database and
            // none when the database was already there.
            madeTarget = connection.affectedRows() != 0;
        }
        // The new rows reach the table files before the tables move: the recovery log names
        // tables by their folder, so rows left only in the log would be lost after the move.
        // (A shared server keeps its own log, and may not grant the right to flush.)
        if (!connection.params().remote)
            connection.execute(QStringLiteral("FLUSH TABLES"));
        // Nothing to move when the target already holds every table the script makes.
        if (!moves.isEmpty())
            connection.execute(QStringLiteral("RENAME TABLE ") + moves.join(QStringLiteral(", ")));
        // The switch comes before the drop: dropping the session's own default database would
        // leave it with none, and requireWholeCatalogue below would then fail.
        connection.execute(QStringLiteral("USE ") + target);
        connection.execute(QStringLiteral("DROP DATABASE ") + staging);
    } catch (...) {
        // Nothing half-made is left behind for the next attempt to find.
        try {
            // Errors during cleanup are swallowed, so the exception that stopped the work is the
            // one rethrown.
            connection.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + staging);
            // The target is dropped only if this call created it and it still holds no table.
            if (madeTarget && tablesOf(connection, name).isEmpty())
                connection.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + target);
        } catch (const std::exception &) {
        }
        throw;
    }
    // Confirms that the target now has every catalogue table; a schema script that leaves one out
    // ends here with an Error.
    requireWholeCatalogue(connection);
}

} // namespace store
