/*
 * Decides where the program's shared files, settings and catalogue data live. programPathsFor
 * gathers facts from the disk and environment, decideProgramPaths turns them into paths without
 * touching the disk, and makeUserFolders creates the per-user folders afterwards.
 */
#include "store/ProgramPaths.h"

#include "store/OwnerOnly.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString kName = QStringLiteral("talvira");

QString withSlash(const QString &dir)
{
    const QString clean = QDir::cleanPath(dir);
    // cleanPath drops a trailing slash except on the root, so "/" stays "/" and "/home/u" becomes
    // "/home/u/".
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

QString installedFilesOf(const QString &programDir)
{
    // programDir is taken with its trailing slash: "/usr/bin/" gives "/usr/share/talvira/".
    return withSlash(programDir + QStringLiteral("../share/") + kName);
}

bool canWriteIn(const QString &dir)
{
    QTemporaryFile probe(dir + QStringLiteral(".talvira-write-test-XXXXXX"));
    // Opening the probe is the test; the file is removed when it goes out of scope.
    return probe.open();
}

bool holdsCatalogue(const QString &dataFolder, const QString &configFolder)
{
    return QFileInfo::exists(dataFolder + QStringLiteral("data"))
        || QFileInfo::exists(configFolder + QStringLiteral("Vorlan.ini"));
}

} // namespace

QString xdgBaseFolder(const QString &value, const QString &home, const QString &fallback)
{
    // A relative or empty variable is ignored, as the XDG rules ask, and the fallback under home
    // is used.
    if (QDir::isAbsolutePath(value))
        return withSlash(value);
    return withSlash(home + QLatin1Char('/') + fallback);
}

QString earlierCatalogueFolder(const QString &xdgDataHome)
{
    return withSlash(xdgDataHome + kName + QLatin1Char('/') + kName);
}

ProgramPaths decideProgramPaths(const ProgramPathFacts &facts)
{
    ProgramPaths paths;
    // A schema folder beside the program wins over an installed one, so such a folder is used as
    // it is.
    const bool installed = !facts.filesBeside && facts.filesInstalled;
    paths.shared = installed ? installedFilesOf(facts.programDir) : facts.programDir;
    paths.perUser = installed || !facts.writable;
    // A writable, non-installed program keeps settings and data in its own folder.
    if (!paths.perUser) {
        paths.config = paths.data = facts.programDir;
        return paths;
    }
    const QString dataHome = xdgBaseFolder(facts.xdgDataHome, facts.home, QStringLiteral(".local/share"));
    // The earlier layout kept settings and data together in talvira/talvira under the data home.
    if (facts.earlierCatalogue) {
        paths.config = paths.data = earlierCatalogueFolder(dataHome);
        return paths;
    }
    paths.data = dataHome + kName + QLatin1Char('/');
    paths.config = xdgBaseFolder(facts.xdgConfigHome, facts.home, QStringLiteral(".config")) + kName + QLatin1Char('/');
    return paths;
}

ProgramPaths programPathsFor(const QString &programDir)
{
    ProgramPathFacts facts;
    facts.programDir = programDir;
    facts.writable = canWriteIn(programDir);
    facts.filesBeside = QFileInfo(programDir + QStringLiteral("schema")).isDir();
    facts.filesInstalled = QFileInfo(installedFilesOf(programDir) + QStringLiteral("schema")).isDir();
    facts.home = QDir::homePath();
    facts.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    facts.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    ProgramPaths paths = decideProgramPaths(facts);
    // The earlier folder is used only when the current per-user folders hold neither a data folder
    // nor Vorlan.ini.
    if (paths.perUser && !holdsCatalogue(paths.data, paths.config)) {
        const QString earlier
            = earlierCatalogueFolder(xdgBaseFolder(facts.xdgDataHome, facts.home, QStringLiteral(".local/share")));
        if (holdsCatalogue(earlier, earlier)) {
            facts.earlierCatalogue = true;
            paths = decideProgramPaths(facts);
        }
    }
    return paths;
}

void makeUserFolders(const ProgramPaths &paths)
{
    if (!paths.perUser)
        return;
    // The folders are created here, not by the server or the first write of Vorlan.ini, so a base
    // folder the user never had is made owner-only too, as the XDG rules ask; an existing one keeps
    // the mode its owner gave it.
    for (const QString &folder : {paths.data, paths.config}) {
        // cleanPath removes the trailing slash, so path() gives the parent:
        // "/home/u/.config/talvira/" gives "/home/u/.config".
        const QString base = QFileInfo(QDir::cleanPath(folder)).path();
        if (!QFileInfo::exists(base))
            store::makeOwnerOnlyFolder(base);
        store::makeOwnerOnlyFolder(folder);
    }
}
