/*
 * Compares the address as plain text, so the trailing slash counts too.
 */
#include "portal/LoginFill.h"

#include "portal/PortalAddresses.h"

bool ShouldFillLogin(int httpStatusCode, bool isMainFrame, const QString& address) {
    return httpStatusCode == 200 && isMainFrame && address == PortalRootUrl();
}
