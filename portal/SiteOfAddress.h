#pragma once
#include <QString>
#include <QUrl>

// Which pages are the portal's own, and which navigations of the main window another site may
// start. Addresses here are web addresses (https://host/…); a blob's or a blank page's site is
// found before they get here.

// A page of the portal's own: served over HTTPS by the portal's host on the default port. The
// same host over plain HTTP or on another port is not the portal: anyone on the way could
// answer there.
bool IsPortalAddress(const QUrl& address);

// Whether the main window follows a navigation toward target, started by initiator (the origin
// of the document that started it; empty when that is not known: an opaque origin, such as a
// sandboxed frame's, or a navigation that makes no request) while the window shows
// windowAddress. The program's own loads, reloads and moves in history are not asked. The
// window's own page goes where it likes (it can show the cashier any content anyway); any other
// origin, such as a popup on another host holding the window as its opener or a frame in the
// page, and any navigation whose origin is not known, may only send it to the portal.
bool MainWindowFollows(const QUrl& initiator, const QUrl& target, const QUrl& windowAddress);

// Where the way back from another site leads: the start page when the last page of the portal
// that the window showed was the start page, or when it showed none; the payment page otherwise.
QString WayBackToPortal(const QUrl& lastPortalAddress);
