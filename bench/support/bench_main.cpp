/*
 * Runs the benchmarks on the offscreen platform unless another platform is set. An application
 * object and an embedded server are created first, and the server-end hooks run before the server
 * is destroyed.
 */
#include "ui/ErrorDisplay.h"
#include "TestEnv.h"
#include "store/Connection.h"
#include "store/ProgramThread.h"

#include <QImageReader>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

int runBenchmarks(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TalviraApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvira-bench"));
    // An allocation limit of 0 lifts Qt's cap on how large an image a reader may decode.
    QImageReader::setAllocationLimit(0);
    store::EmbeddedServer server;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        // The hooks also run on failure, so the server still outlives everything that holds its
        // connections.
        testenv::runServerEndHooks();
        return 1;
    }
    testenv::runServerEndHooks(); // statics holding connections let go before the server ends
    benchmark::Shutdown();
    return 0;
}

} // namespace

// On a thread of its own, as the program runs.
int main(int argc, char **argv)
{
    store::runOnProgramThread([&] { return runBenchmarks(argc, argv); });
}
