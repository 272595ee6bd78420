#pragma once

#include <QString>

// Where the program reads its own files and where a user's catalogue and Vorlan.ini live.
//
// A program folder that holds schema/ and can be written (a build, or a copy of the program folder)
// keeps everything beside the executable. An installed program (/usr/bin, its files in
// /usr/share/talvira) or a program folder that cannot be written keeps data/ in the user's data
// folder ($XDG_DATA_HOME/talvira) and Vorlan.ini in the user's configuration folder
// ($XDG_CONFIG_HOME/talvira). An installed program run by root keeps them in root's home too,
// never in /usr/bin.
struct ProgramPaths
{
    QString shared;       // schema/, templates/ and help/ are read from here
    QString config;       // the folder of Vorlan.ini
    QString data;         // the folder that holds data/
    bool perUser = false; // config and data are the user's own folders
};

// What the choice depends on. Folders are absolute and end with "/"; the environment values are
// taken as they are set, empty when unset.
struct ProgramPathFacts
{
    QString programDir;            // the executable's folder
    bool writable = false;         // a file can be made in the program folder
    bool filesBeside = false;      // schema/ stands in the program folder
    bool filesInstalled = false;   // schema/ stands in <program folder>/../share/talvira
    QString home;                  // the user's home folder
    QString xdgDataHome;           // $XDG_DATA_HOME
    QString xdgConfigHome;         // $XDG_CONFIG_HOME
    // An earlier version kept data/ and Vorlan.ini together in <data home>/talvira/talvira/; it
    // holds one of them and the user's new folders hold neither.
    bool earlierCatalogue = false;
};

ProgramPaths decideProgramPaths(const ProgramPathFacts &facts);

// The XDG base folder named by an environment value: the value when it is an absolute path, else
// home + fallback (a relative value is ignored, as the XDG base directory rules ask). Ends with "/".
QString xdgBaseFolder(const QString &value, const QString &home, const QString &fallback);

// The folder where an earlier version kept a user's catalogue, for the data home given.
QString earlierCatalogueFolder(const QString &xdgDataHome);

// Gathers the facts for the program folder given (absolute, with "/") from the disk and the
// environment, and decides. Creates nothing that stays.
ProgramPaths programPathsFor(const QString &programDir);

// Creates the user's folders of per-user paths, readable by their owner only (a base folder such
// as ~/.config too when it is missing). Nothing for a program folder.
void makeUserFolders(const ProgramPaths &paths);
