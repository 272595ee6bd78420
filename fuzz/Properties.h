#pragma once

#include <QByteArrayView>
#include <QString>

#include <stdexcept>
#include <vector>

// What each parser of outside bytes must keep, whatever the bytes: one check per parser, run by
// its libFuzzer target (fuzz/Target.cpp) and by the test that replays fuzz/corpus and
// fuzz/regressions in the ordinary build, so the two can never judge an input differently.
namespace fuzz {

// A property that did not hold; the text says what was seen.
class Broken : public std::logic_error
{
public:
    explicit Broken(const QString &what) : std::logic_error(what.toStdString()) {}
};

struct Target
{
    const char *name; // also its input folders: fuzz/corpus/<name>, fuzz/regressions/<name>
    void (*check)(QByteArrayView input); // throws Broken; refusals with our Error are fine
};

// Every target, in the order tools/fuzz.sh runs them.
const std::vector<Target> &targets();
// The target of that name, or nullptr.
const Target *findTarget(const QString &name);

// What the program sets up at start and the checks rely on (Qt's image reader limit as the
// program sets it; the C libraries' global message handlers quiet). Once per process.
void prepare();

} // namespace fuzz
