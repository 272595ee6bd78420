#include "TestEnv.h"
#include "ui/ErrorDisplay.h"
#include "store/Connection.h"
#include "store/ProgramThread.h"

#include <QImageReader>

#include <gtest/gtest.h>

namespace {

int runTests(int &argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    TalviraApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvira-tests"));
    QImageReader::setAllocationLimit(0);
    store::EmbeddedServer server;
    const int result = RUN_ALL_TESTS();
    testenv::runServerEndHooks();
    return result;
}

} // namespace

// Every test program: one QApplication on the offscreen platform and one embedded server,
// started by the first test that needs it in a temporary program folder; on a thread of their
// own, as in the program.
int main(int argc, char **argv)
{
    store::runOnProgramThread([&] { return runTests(argc, argv); });
}
