/*
 * Probes the display servers ahead of Qt and narrows QT_QPA_PLATFORM to the entries that answered.
 * The wanted list comes from that variable, or is wayland then xcb when it is empty, and its order
 * carries over to the result. When no entry is usable, the variable stays as it was.
 */
#include "shell/DisplayPlatform.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// The compositor's socket, found as libwayland finds it: a name in XDG_RUNTIME_DIR, or a path.
bool WaylandAnswers() {
    // WAYLAND_SOCKET hands libwayland a descriptor that is already connected, so there is no path
    // to try.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    // The closing zero needs room too: of Linux's 108 bytes a path may fill 107, and a longer one
    // is refused, not cut short.
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answered;
}

// The X server named by DISPLAY accepts this client (its authorization included).
bool X11Answers() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so failure shows only here, and the object
    // is released either way.
    const bool answered = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answered;
}

} // namespace

bool ChooseDisplayPlatform() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    const QByteArrayList wanted =
        chosen.isEmpty() ? QByteArrayList{"wayland", "xcb"} : chosen.split(';');
    QByteArrayList usable;
    for (const QByteArray& platform : wanted) {
        // Only the part before the colon is compared, while the entry is kept whole with its
        // options.
        const QByteArray name = platform.split(':').first().trimmed();
        if (name.startsWith("wayland")) {
            if (WaylandAnswers())
                usable.append(platform);
        } else if (name == "xcb") {
            if (X11Answers())
                usable.append(platform);
        } else if (!name.isEmpty()) {
            // Any other platform ends the check with the variable untouched: "xcb;offscreen" stays
            // whole even if X11 did not answer.
            return true;
        }
    }
    if (usable.isEmpty())
        return false;
    qputenv("QT_QPA_PLATFORM", usable.join(';'));
    return true;
}
