// Fills a fresh catalogue of the program folder it stands in with a small sample: a few fonds,
// inventories and units, exact and approximate dates and a small topic tree. The catalogue named
// in Vorlan.ini (the program's default when there is none) is created when missing; a catalogue
// that already holds documents is left alone. Run it while the program is not running.
#include "store/Connection.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "store/SampleCatalogue.h"
#include "store/Script.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvira"));
    QCoreApplication::setOrganizationName(QStringLiteral("talvira"));
    const auto say = [](const QString &text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); };
    try {
        store::EmbeddedServer server;
        TDBMod db;
        db.readConnectionParams(IniFile(db.iniPath()));
        store::EmbeddedServer::ensureStarted(db.dataDir());

        store::ConnectionParams params = db.MyServer.params();
        const QString database = params.database;
        params.database.clear();
        db.MyServer.setParams(params);
        db.MyServer.connect();
        const QString quoted = store::Connection::quoteIdentifier(database);
        if (!db.MyServer.databaseNames().contains(database, Qt::CaseInsensitive)) {
            db.MyServer.execute(QStringLiteral("CREATE DATABASE ") + quoted
                                + QStringLiteral(" CHARACTER SET cp1251 COLLATE cp1251_general_ci"));
            db.MyServer.execute(QStringLiteral("USE ") + quoted);
            store::runScriptFile(db.MyServer, db.schemaPath());
        } else {
            db.MyServer.execute(QStringLiteral("USE ") + quoted);
        }
        store::Result count = db.MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents"));
        count.next();
        if (count.integer(0) > 0) {
            say(QStringLiteral("Каталог %1 уже содержит документы (%2); образец не добавлен.")
                    .arg(database)
                    .arg(count.integer(0)));
            return 0;
        }
        const int written = sample::fillSmallSample(db.MyServer);
        say(QStringLiteral("В каталог %1 добавлено документов: %2.").arg(database).arg(written));
        return 0;
    } catch (const Error &e) {
        say(e.message());
        return 1;
    }
}
