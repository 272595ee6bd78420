#include "ui/ErrorDisplay.h"

#include "ui/Dialogs.h"
#include "ui/Shared.h"
#include "store/Error.h"
#include "store/ReceiverErrors.h"

void showUnhandledError(const std::exception &error)
{
    const auto *own = dynamic_cast<const Error *>(&error);
    const QString text = own ? own->message() : QString::fromLocal8Bit(error.what());
    Dialogs::instance().message(text, ui::applicationTitle(), Dialogs::Icon::Error);
}

void showUnknownError()
{
    Dialogs::instance().message(QStringLiteral("Непредвиденная ошибка"), ui::applicationTitle(), Dialogs::Icon::Error);
}

TalviraApplication::TalviraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    store::setReceiverErrorHandler([](const std::exception &e) { showUnhandledError(e); });
}

TalviraApplication::~TalviraApplication() { store::setReceiverErrorHandler({}); }

bool TalviraApplication::notify(QObject *receiver, QEvent *event)
{
    // Events, timers and queued signal calls all pass here.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showUnhandledError(e);
    } catch (...) {
        showUnknownError();
    }
    return false;
}
