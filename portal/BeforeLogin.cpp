/*
 * Tells by scheme, host and port whether the last address lies on the portal; an empty one does
 * not.
 */
#include "portal/BeforeLogin.h"

#include "portal/PortalAddresses.h"

#include <QUrl>

bool IsBeforeLogin(const QString& lastLoadedAddress) {
    const QUrl start(PortalRootUrl()), last(lastLoadedAddress);
    const bool onPortal = last.scheme() == start.scheme() && last.host() == start.host() &&
                          last.port() == start.port();
    return !onPortal || lastLoadedAddress == PortalRootUrl();
}
