/*
 * Shows any exception that escapes a Qt event handler as an error box titled with the program's
 * name. It uses the program's own message for an Error and what() otherwise, and the event then
 * counts as unhandled.
 */
#include "app/ErrorDisplay.h"

#include "app/Dialogs.h"
#include "app/Program.h"
#include "store/Error.h"

void showUnhandledError(const std::exception &error)
{
    const auto *own = dynamic_cast<const Error *>(&error);
    const QString text = own ? own->message() : QString::fromLocal8Bit(error.what());
    Dialogs::instance().message(text, applicationTitle(), Dialogs::Icon::Error);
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
