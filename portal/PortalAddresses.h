#pragma once
#include <QString>
#include <QUrl>

// The payment portal's addresses; the host is fixed when the program is built.
QString PortalHost();
QString PortalRootUrl();  // the start page, which carries the login form
QString PaymentPageUrl(); // the authenticated payment page the browser keeps returning to

// A page of the portal's own: served over HTTPS by the portal's host on the default port. The
// same host over plain HTTP or on another port is not the portal: anyone on the way could
// answer there. Addresses here are web addresses (https://host/…); a blob's or a blank page's
// site is found before they get here.
bool IsPortalAddress(const QUrl& address);
