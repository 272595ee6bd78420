#include "admin/Restore.h"

#include "admin/BackupGrammar.h"
#include "store/Catalogue.h"
#include "store/ClientApi.h"
#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/DiskSpace.h"
#include "store/Error.h"
#include "store/FileErrors.h"
#include "store/IniFile.h"
#include "store/JobControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mysql.h>

namespace admin {

// ---------------------------------------------------------------- restoring

QString restoredDatabaseName(const QString &current, const QStringList &taken, const QDateTime &when)
{
    const QString stamp = QStringLiteral("_") + when.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString base = current.left(64 - stamp.size() - 3) + stamp;
    QString name = base;
    for (int n = 2; taken.contains(name, Qt::CaseInsensitive); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    return name;
}

namespace {

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw Error(QStringLiteral("Каталог не восстановлен из файла %1.\n%2.\nТекущий каталог не изменён.")
                    .arg(QDir::toNativeSeparators(path), reason));
}

// Feeds the whole file to the grammar in large pieces; its refusal names the file. The job
// counts the bytes read, from base on.
void readBackup(const QString &path, BackupGrammar &grammar, store::JobControl *job, qint64 base)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(store::lastFileError(path, store::FileAccess::Read));
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    try {
        for (;;) {
            const qint64 n = file.read(chunk.data(), chunk.size());
            if (n < 0)
                throw Error(store::lastFileError(path, store::FileAccess::Read));
            if (n == 0)
                break;
            grammar.feed(QByteArrayView(chunk.constData(), n));
            store::advance(job, base + file.pos());
        }
        grammar.finish();
    } catch (const BackupRefused &e) {
        refuse(path, e.message());
    }
}

// The server's warnings of the last statement, "Note" level left out (DROP TABLE IF EXISTS
// of a missing table gives one).
QString seriousWarnings(store::Connection &connection)
{
    if (connection.api().mysql_warning_count(connection.handle()) == 0)
        return {};
    store::Result warnings = connection.query(QStringLiteral("SHOW WARNINGS"));
    QStringList texts;
    while (warnings.next())
        if (warnings.text(0).compare(QLatin1String("Note"), Qt::CaseInsensitive) != 0)
            texts << warnings.text(2);
    return texts.join(QStringLiteral("; "));
}

void runStatement(store::Connection &connection, const QString &path, QByteArrayView statement, qint64 line)
{
    MYSQL *mysql = connection.handle();
    const store::ClientApi &api = connection.api();
    const auto fail = [&](const QString &reason) { refuse(path, QStringLiteral("Строка %1: %2").arg(line).arg(reason)); };
    const auto serverError = [&] { return cp1251::decode(api.mysql_error(mysql), qsizetype(qstrlen(api.mysql_error(mysql)))); };
    if (api.mysql_real_query(mysql, statement.data(), static_cast<unsigned long>(statement.size())) != 0)
        fail(serverError());
    if (MYSQL_RES *rows = api.mysql_store_result(mysql))
        api.mysql_free_result(rows);
    else if (api.mysql_field_count(mysql) != 0)
        fail(serverError());
    if (const QString warnings = seriousWarnings(connection); !warnings.isEmpty())
        fail(warnings);
}

} // namespace

QString restoreBackup(const store::ConnectionParams &params, const QString &path, store::JobControl *job)
{
    if (!QFile::exists(path))
        throw Error(QStringLiteral("Файл %1 не найден").arg(QDir::toNativeSeparators(path)));
    // The file is read twice: checked whole, then run.
    const qint64 size = QFileInfo(path).size();
    if (job)
        job->setTotal(2 * size);
    // The whole file is read against the backup's grammar before anything happens on the server.
    {
        BackupGrammar grammar;
        readBackup(path, grammar, job, 0);
    }

    store::ConnectionParams serverOnly = params;
    serverOnly.database.clear();
    store::Connection connection;
    connection.setParams(serverOnly);
    connection.connect();
    // The backup's statements go to the server as they stand, past the connection's own check
    // for room, and the embedded server meets a full disk by waiting without a word: its disk
    // must hold the whole restored catalogue before the first statement runs.
    if (!params.remote && store::EmbeddedServer::isStarted())
        store::requireRoomFor(store::EmbeddedServer::dataDir(), QFileInfo(path).size());

    const QString name = restoredDatabaseName(params.database, connection.databaseNames(), QDateTime::currentDateTime());
    const QString quoted = store::Connection::quoteIdentifier(name);
    connection.execute(QStringLiteral("CREATE DATABASE ") + quoted
                       + QStringLiteral(" CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
    try {
        connection.execute(QStringLiteral("USE ") + quoted);
        // A backup names no engine; on a server the tables are InnoDB, as a cluster replicates them.
        if (params.remote)
            connection.execute(QStringLiteral("SET SESSION default_storage_engine = InnoDB"));
        // Read again as it runs, each statement only once its own lines have passed the grammar
        // again: the file may have changed since the first reading.
        BackupGrammar grammar([&](QByteArrayView statement, qint64 line) {
            if (job)
                job->checkStop();
            runStatement(connection, path, statement, line);
        });
        readBackup(path, grammar, job, size);
        // A copy made by an earlier version lacks the newer indexes; the restored catalogue gets them here.
        store::addMissingDocumentIndexes(connection);
        store::addMissingPrimaryKeys(connection);
    } catch (...) {
        // Refused, failed or stopped: the half-restored catalogue goes.
        try {
            connection.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + quoted);
        } catch (const DbError &) {
            // The first error is the one to tell; the empty database stays behind.
        }
        throw;
    }
    return name;
}

void switchCatalogue(TDBMod &db, const QString &database)
{
    const QString kSection = QStringLiteral("MySQL"), kKey = QStringLiteral("database");
    IniFile ini(db.iniPath());
    for (store::Dataset *d : {&db.myHistory, &db.myPhotos, &db.MyThumbs, &db.MyUnits, &db.MyTemp, &db.myTopics,
                              &db.myDocs})
        d->close();
    store::ConnectionParams params = db.MyServer.params();
    const QString previous = params.database;
    params.database = database;
    db.MyServer.setParams(params);
    try {
        db.MyServer.connect();
        ini.writeString(kSection, kKey, database);
        ini.writeString(kSection, QStringLiteral("previous"), previous);
    } catch (...) {
        params.database = previous;
        db.MyServer.setParams(params);
        db.MyServer.connect();
        throw;
    }
    db.LoadSettings();
}

} // namespace admin
