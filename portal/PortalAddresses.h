#pragma once
#include <QString>

// The payment portal's addresses; the host is fixed when the program is built.
QString PortalHost();
QString PortalRootUrl();  // the start page, which carries the login form
QString PaymentPageUrl(); // the authenticated payment page the browser keeps returning to
