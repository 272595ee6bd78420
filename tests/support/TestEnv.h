#pragma once

#include "store/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TDBMod;
class TMainFrm;

// The test program's surroundings: a temporary program folder with schema/ and templates/,
// the embedded server started once on its data/ folder, and fresh catalogues on demand.
namespace testenv {

QString programDir(); // with a trailing "/"

// True when the test program runs its catalogue tests against the private MariaDB server
// (environment variable TALVIRA_TEST_SHARED_SERVER set) instead of the embedded one.
bool onSharedServer();

// Drops and recreates the database from the creation script.
void createCatalogue(const QString &database);
// A data module connected to a fresh catalogue of that name (start-up dialogs not involved).
std::unique_ptr<TDBMod> makeDataModule(const QString &database);
// A data module connected to an existing catalogue of the embedded server.
std::unique_ptr<TDBMod> openDataModule(const QString &database);
// Points the data module's connection (its server as set) at the catalogue, connects and reads
// the settings, with today as the start date and the fixed codec values.
void connectToCatalogue(TDBMod &db, const QString &database);
// The main window over the data module, shown, on a screen of 1920 x 1080 whatever the
// platform's.
std::unique_ptr<TMainFrm> shownMainWindow(TDBMod &db);
// A plain connection to an existing catalogue.
std::unique_ptr<store::Connection> connect(const QString &database);

// Work to do before the embedded server ends (closing connections held by statics); the test
// and benchmark mains run it.
void atServerEnd(std::function<void()> hook);
void runServerEndHooks();

// A database name unique within the test program, from the running test's name.
QString uniqueDatabaseName(const QString &prefix = QStringLiteral("t"));

} // namespace testenv
