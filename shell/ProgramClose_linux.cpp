#include "shell/ProgramClose.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, false, std::strlen(name), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Watches for the window manager's WM_DELETE_WINDOW request for the main window.
class CloseRequestFilter : public QAbstractNativeEventFilter {
public:
    CloseRequestFilter(QWidget* window, std::function<bool()> askingToClose,
                       xcb_connection_t* connection)
        : window_(window), askingToClose_(std::move(askingToClose)),
          protocols_(Atom(connection, "WM_PROTOCOLS")),
          deleteWindow_(Atom(connection, "WM_DELETE_WINDOW")) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !window_ || !window_->windowHandle())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (request->window != window_->windowHandle()->winId() || request->type != protocols_ ||
            request->data.data32[0] != deleteWindow_)
            return false;
        // Unblocked, the window closes as usual; under a modal dialog, every loop ends here,
        // unless that dialog is the window's own question about closing.
        if (QApplication::activeModalWidget() && !askingToClose_())
            QCoreApplication::exit(0);
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<bool()> askingToClose_;
    xcb_atom_t protocols_;
    xcb_atom_t deleteWindow_;
};

// Elsewhere (Wayland) the compositor's close reaches the window as a close event even while a
// modal dialog blocks it, the window would go and the dialog's loop run on. Qt's Wayland platform
// closes the window as the program's own close() does, so that event is not spontaneous; the
// program closes its window itself only once no dialog is open.
class CloseEventFilter : public QObject {
public:
    CloseEventFilter(QWidget* window, std::function<bool()> askingToClose)
        : QObject(window), askingToClose_(std::move(askingToClose)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close && QApplication::activeModalWidget() &&
            !askingToClose_())
            QCoreApplication::exit(0);
        return false;
    }

private:
    std::function<bool()> askingToClose_;
};

} // namespace

void EndProgramWhenClosed(QWidget* mainWindow, std::function<bool()> askingToClose) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        mainWindow->installEventFilter(new CloseEventFilter(mainWindow, std::move(askingToClose)));
        return;
    }
    auto* filter = new CloseRequestFilter(mainWindow, std::move(askingToClose), x11->connection());
    qApp->installNativeEventFilter(filter);
    QObject::connect(mainWindow, &QObject::destroyed, [filter] { delete filter; });
}
