/*
 * Lets WM_CLOSE on the main window end the program while a modal dialog is open.
 * EndProgramWhenClosed installs a native event filter that lives until the window is destroyed; on
 * such a message it tells the event loops to exit. It returns false for every message, so Qt still
 * handles them all.
 */
#include "shell/ProgramClose.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <windows.h>

namespace {

// Watches for WM_CLOSE on the main window.
class CloseRequestFilter : public QAbstractNativeEventFilter {
public:
    explicit CloseRequestFilter(QWidget* window) : window_(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG" || !window_)
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_CLOSE && msg->hwnd == reinterpret_cast<HWND>(window_->winId()) &&
            QApplication::activeModalWidget())
            QCoreApplication::exit(0);
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void EndProgramWhenClosed(QWidget* mainWindow) {
    auto* filter = new CloseRequestFilter(mainWindow);
    qApp->installNativeEventFilter(filter);
    QObject::connect(mainWindow, &QObject::destroyed, [filter] { delete filter; });
}
