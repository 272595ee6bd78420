#include "ui/ErrorDisplay.h"

#include "ui/ButtonKeys.h"
#include "ui/Dialogs.h"
#include "ui/ScreenFit.h"
#include "ui/Shared.h"
#include "store/Error.h"
#include "store/ReceiverErrors.h"

namespace {
constexpr unsigned kDataTooLong = 1406; // the server's ER_DATA_TOO_LONG
}

void showUnhandledError(const std::exception &error)
{
    const auto *own = dynamic_cast<const Error *>(&error);
    QString text = own ? own->message() : QString::fromLocal8Bit(error.what());
    // The windows keep texts within their columns; should one still get past them, staff read
    // why in their own language rather than the server's English.
    if (const auto *db = dynamic_cast<const DbError *>(&error); db && db->code() == kDataTooLong)
        text = QStringLiteral("Текст длиннее, чем вмещает поле базы данных, и не сохранён. Сократите его.");
    Dialogs::instance().message(text, ui::applicationTitle(), Dialogs::Icon::Error);
}

void showUnknownError()
{
    Dialogs::instance().message(QStringLiteral("Непредвиденная ошибка"), ui::applicationTitle(), Dialogs::Icon::Error);
}

TalviraApplication::TalviraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    store::setReceiverErrorHandler([](const std::exception &e) { showUnhandledError(e); });
    EnterPressesFocusedButton::install();
    ShiftF10OpensContextMenu::install();
    ui::keepWindowsOnScreen();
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
