#pragma once

#include <exception>
#include <functional>

namespace store {

// A receiver of a dataset's notice (a grid, a form's fields, a details panel) that fails must
// neither leave the dataset half-changed nor unwind through code that cannot pass an error on
// (a notice sent from a destructor would end the process). Its error goes to the handler the
// program installs (the error box), and the dataset's own operation completes.
using ReceiverErrorHandler = std::function<void(const std::exception &)>;

// Installs the handler; an empty one restores the default, which logs a warning.
void setReceiverErrorHandler(ReceiverErrorHandler handler);
void reportReceiverError(const std::exception &error) noexcept;
void reportUnknownReceiverError() noexcept;

// Runs a notice to receivers; whatever they throw is reported, never passed on.
template <typename F>
void guardedNotice(F &&notice) noexcept
{
    try {
        notice();
    } catch (const std::exception &e) {
        reportReceiverError(e);
    } catch (...) {
        reportUnknownReceiverError();
    }
}

} // namespace store
