#include "store/ReceiverErrors.h"

#include <QDebug>
#include <QString>

#include <stdexcept>

namespace store {

namespace {
ReceiverErrorHandler &handler()
{
    static ReceiverErrorHandler h;
    return h;
}
} // namespace

void setReceiverErrorHandler(ReceiverErrorHandler h) { handler() = std::move(h); }

void reportReceiverError(const std::exception &error) noexcept
{
    try {
        if (handler())
            handler()(error);
        else
            qWarning("%s", error.what());
    } catch (...) {
        // The handler itself failed: nothing sensible is left to tell the user.
        qWarning("%s", error.what());
    }
}

void reportUnknownReceiverError() noexcept
{
    reportReceiverError(std::runtime_error(QStringLiteral("Непредвиденная ошибка").toStdString()));
}

} // namespace store
