/*
 * Looks at each native message before Qt handles it and ends the event loops when the main window
 * is asked to close under a modal dialog. The filter is installed on the application, not the
 * window, so it also sees messages that Qt would drop for a blocked window. Its life is tied to
 * the main window's.
 */
#include "shell/ProgramClose.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <windows.h>

namespace {

// Watches for WM_CLOSE on the main window.
class CloseRequestFilter : public QAbstractNativeEventFilter {
public:
    CloseRequestFilter(QWidget* window, std::function<bool()> askingToClose)
        : window_(window), askingToClose_(std::move(askingToClose)) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG" || !window_)
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_CLOSE && msg->hwnd == reinterpret_cast<HWND>(window_->winId()) &&
            QApplication::activeModalWidget() && !askingToClose_())
            QCoreApplication::exit(0);
        // False passes the message on, so without a dialog Qt closes the window as usual.
        return false;
    }

private:
    // Becomes null when the window is destroyed, which the filter checks before asking for its
    // handle.
    QPointer<QWidget> window_;
    std::function<bool()> askingToClose_;
};

} // namespace

void EndProgramWhenClosed(QWidget* mainWindow, std::function<bool()> askingToClose) {
    auto* filter = new CloseRequestFilter(mainWindow, std::move(askingToClose));
    qApp->installNativeEventFilter(filter);
    // The application does not own the filter; deleting it also takes it off the application's
    // list.
    QObject::connect(mainWindow, &QObject::destroyed, [filter] { delete filter; });
}
