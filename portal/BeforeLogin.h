#pragma once
#include <QString>

// Whether the cashier is still before login, told by the address of the last page that loaded
// (as the browser reports it): nothing yet, a page off the portal, or the start page itself. Any
// other page of the start page's site is after login.
bool IsBeforeLogin(const QString& lastLoadedAddress);
