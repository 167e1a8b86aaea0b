#pragma once
#include <QString>
#include <exception>
#include <utility>

// Stand-in for the framework's application object: its title and its default error dialog.

void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// The default error dialog: the error's message, captioned with the application title, with
// the error icon, modal to the active window.
void ShowException(const std::exception& error);

// Runs an event handler the way the framework does: an error raised inside it is shown by the
// default error dialog, and the program carries on.
template <class Handler> void HandleExceptions(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

// The run-time library's own box for an error that ends the program ("Application Error").
void ShowApplicationError(const QString& message);
