// Fills a fresh catalogue of the program (the one beside it, or the user's own when installed) with
// a sample archive: four fonds of about forty documents with photographs, every kind of date,
// topics and publications. The catalogue named in Vorlan.ini (the program's default when there is
// none) is created when missing, already holding the sample when it appears; a catalogue that
// already holds documents is left alone.
// Run it while the program is not running.
#include "store/Catalogue.h"
#include "store/Connection.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "sample/ArchiveSample.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char *const kUsage =
    "Usage: talvira-sample [--help]\n"
    "\n"
    "Fills the catalogue of the program folder this tool stands in with a sample archive:\n"
    "about forty documents in four fonds, with photographs, topics and publications.\n"
    "Installed (or when that folder cannot be written), it is the user's own catalogue in\n"
    "~/.local/share/talvira, with Vorlan.ini in ~/.config/talvira.\n"
    "The photographs are Debian's mate-backgrounds nature pictures printed as old prints\n"
    "(drawn street scenes when that package is missing). The catalogue named in Vorlan.ini\n"
    "(\"rirovozazav\" when there is none) is created when missing; one that already holds\n"
    "documents is left alone.\n"
    "Run it while the program is not running.\n";

void say(const QString &text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

int fill(TDBMod &db)
{
    db.readConnectionParams(IniFile(db.iniPath()));
    store::EmbeddedServer::ensureStarted(db.dataDir());

    store::ConnectionParams params = db.MyServer.params();
    const QString database = params.database;
    if (database.isEmpty())
        throw Error(QStringLiteral("В файле %1 не указано название базы данных").arg(db.iniPath()));
    params.database.clear();
    db.MyServer.setParams(params);
    db.MyServer.connect();

    int written = 0;
    store::createCatalogue(db.MyServer, database, db.schemaPath(), [&written](store::Connection &c) {
        written = sample::fillArchiveSample(c);
    });
    if (written == 0) {
        store::Result count = db.MyServer.query(QStringLiteral("SELECT COUNT(*) FROM documents"));
        count.next();
        if (count.integer(0) > 0) {
            say(QStringLiteral("Каталог %1 уже содержит документы (%2); образец не добавлен.")
                    .arg(database)
                    .arg(count.integer(0)));
            return 0;
        }
        written = sample::fillArchiveSample(db.MyServer);
    }
    say(QStringLiteral("В каталог %1 добавлено документов: %2.").arg(database).arg(written));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvira"));
    QCoreApplication::setOrganizationName(QStringLiteral("talvira"));
    const QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("--help")} || args == QStringList{QStringLiteral("-h")}) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.isEmpty()) {
        std::fprintf(stderr, "talvira-sample: unknown argument '%s'\n\n%s", args.first().toLocal8Bit().constData(),
                     kUsage);
        return 2;
    }
    try {
        store::EmbeddedServer server;
        TDBMod db;
        return fill(db);
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Error *>(&e);
        say(own ? own->message() : QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
