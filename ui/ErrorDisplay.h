#pragma once

#include <QApplication>

#include <exception>
#include <utility>

// The application's default error display: an error that a command does not handle itself is
// shown in a modal box, and the program runs on.
void showUnhandledError(const std::exception &error);

// An error of an unknown kind: shown with a plain text of its own.
void showUnknownError();

// A handler body whose errors reach the default error display instead of the event loop.
template <typename F>
auto guarded(F body)
{
    return [body = std::move(body)]() mutable {
        try {
            body();
        } catch (const std::exception &e) {
            showUnhandledError(e);
        } catch (...) {
            showUnknownError();
        }
    };
}

// QApplication that shows errors escaping an event handler, a timer or a queued call instead
// of ending the process; errors of the receivers of the datasets' notices go the same way.
class TalviraApplication final : public QApplication
{
public:
    TalviraApplication(int &argc, char **argv);
    ~TalviraApplication() override;
    bool notify(QObject *receiver, QEvent *event) override;
};
