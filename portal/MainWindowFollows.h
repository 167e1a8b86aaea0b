#pragma once
#include <QUrl>

// Whether the main window follows a navigation toward target, started by initiator (the origin
// of the document that started it; empty when that is not known: an opaque origin, such as a
// sandboxed frame's, or a navigation that makes no request) while the window shows
// windowAddress. The program's own loads, reloads and moves in history are not asked. The
// window's own page goes where it likes (it can show the cashier any content anyway); any other
// origin, such as a popup on another host holding the window as its opener or a frame in the
// page, and any navigation whose origin is not known, may only send it to the portal.
bool MainWindowFollows(const QUrl& initiator, const QUrl& target, const QUrl& windowAddress);
