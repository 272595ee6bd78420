// Every input of fuzz/corpus (the seeds) and fuzz/regressions (inputs that once broke a property)
// run through the fuzz targets' own checks, in the ordinary build.
#include "fuzz/HeapMeter.h"
#include "fuzz/Properties.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Built from the compile-time TALVIRA_SOURCE_DIR, so the inputs are read where they lie in the
// source tree.
const QDir kFuzzDir(QStringLiteral(TALVIRA_SOURCE_DIR "/fuzz"));

// Lists the subfolder names of fuzz/<kind>, sorted by name and without dot entries; a missing
// folder gives an empty list.
QStringList inputFolders(const QString &kind)
{
    return QDir(kFuzzDir.filePath(kind)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(FuzzCorpus, EveryTargetHasSeedsAndEveryFolderATarget)
{
    QStringList names;
    for (const fuzz::Target &t : fuzz::targets())
        names << QLatin1String(t.name);
    // The sorted copy matches the name-sorted folder list, while names keeps target order for the
    // loop below.
    QStringList sorted = names;
    sorted.sort();
    // Exact equality fails both for a corpus folder with no target and for a target with no corpus
    // folder.
    EXPECT_EQ(inputFolders(QStringLiteral("corpus")), sorted);
    // The regressions folder may hold fewer folders than there are targets, but each folder must
    // name a target.
    for (const QString &folder : inputFolders(QStringLiteral("regressions")))
        EXPECT_TRUE(fuzz::findTarget(folder)) << "fuzz/regressions/" << folder.toStdString() << " has no target";
    for (const QString &name : names)
        EXPECT_FALSE(QDir(kFuzzDir.filePath(QStringLiteral("corpus/") + name)).isEmpty()) << name.toStdString();
}

TEST(FuzzCorpus, EveryInputKeepsItsTargetsProperties)
{
    // Called once, before any target's check runs.
    fuzz::prepare();
    int inputs = 0;
    QElapsedTimer clock;
    clock.start();
    for (const fuzz::Target &t : fuzz::targets())
        for (const QString &kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            const QDir dir(kFuzzDir.filePath(kind + QLatin1Char('/') + QLatin1String(t.name)));
            for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
                QFile f(dir.filePath(file));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
                const QByteArray bytes = f.readAll();
                // An exception is recorded for that one input and the loop goes on, so one broken
                // input does not hide the others.
                try {
                    t.check(bytes);
                } catch (const std::exception &e) {
                    ADD_FAILURE() << kind.toStdString() << '/' << t.name << '/' << file.toStdString() << ": " << e.what();
                }
                ++inputs;
            }
        }
    // Checked after all inputs have run. If hooked() is false, no allocation reached the meter
    // during the whole run.
    EXPECT_TRUE(fuzz::heap::hooked()) << "the heap meter saw no allocation";
    RecordProperty("inputs", inputs);
    RecordProperty("milliseconds", int(clock.elapsed()));
}
