#include "ui/ErrorDisplay.h"

#include "ui/Dialogs.h"
#include "ui/Shared.h"
#include "store/Error.h"

void showUnhandledError(const std::exception &error)
{
    const auto *own = dynamic_cast<const Error *>(&error);
    const QString text = own ? own->message() : QString::fromLocal8Bit(error.what());
    Dialogs::instance().message(text, ui::applicationTitle(), Dialogs::Icon::Error);
}

bool TalviraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showUnhandledError(e);
    }
    return false;
}
