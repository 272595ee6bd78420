#include "app/ErrorDisplay.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "store/Connection.h"

#include <QImageReader>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    TalviraApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvira"));
    QCoreApplication::setOrganizationName(QStringLiteral("talvira"));

    // Qt's own buttons and dialogs speak Russian whatever the system locale.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    // Scans of any size that memory allows must open.
    QImageReader::setAllocationLimit(0);

    store::EmbeddedServer server;
    Program program;
    program.MainFrm->show();
    return app.exec();
}
