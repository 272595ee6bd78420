#include "app/ErrorDisplay.h"
#include "store/Connection.h"

#include <QImageReader>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TalviraApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvira-bench"));
    QImageReader::setAllocationLimit(0);
    store::EmbeddedServer server;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
