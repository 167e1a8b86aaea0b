/*
 * Picks the return page by comparing whole addresses, so an added query or fragment makes a
 * difference.
 */
#include "portal/WayBackToPortal.h"

#include "portal/PortalAddresses.h"

QString WayBackToPortal(const QUrl& lastPortalAddress) {
    if (lastPortalAddress.isEmpty() || lastPortalAddress == QUrl(PortalRootUrl()))
        return PortalRootUrl();
    return PaymentPageUrl();
}
