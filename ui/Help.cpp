#include "ui/Help.h"

#include <QDesktopServices>
#include <QUrl>

void showHelpTopic(const QString &programDir, int topic)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(programDir + QStringLiteral("help/%1.html").arg(topic)));
}
