#pragma once

#include <QApplication>

#include <exception>
#include <utility>

// The application's default error display: an error that a command does not handle itself is
// shown in a modal box, and the program runs on.
void showUnhandledError(const std::exception &error);

// A handler body whose errors reach the default error display instead of the event loop.
template <typename F>
auto guarded(F body)
{
    return [body = std::move(body)]() mutable {
        try {
            body();
        } catch (const std::exception &e) {
            showUnhandledError(e);
        }
    };
}

// QApplication that shows errors escaping an event handler instead of ending the process.
class TalviraApplication final : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
