#include "portal/PortalAddresses.h"

#include "BuildSettings.h"
#include "portal/SameOrigin.h"

QString PortalHost() {
    return QStringLiteral(KESTRAVA_PORTAL_HOST);
}

QString PortalRootUrl() {
    return "https://" + PortalHost() + "/";
}

QString PaymentPageUrl() {
    return "https://" + PortalHost() + "/Payment/AuthenticatedPayment";
}

bool IsPortalAddress(const QUrl& address) {
    return SameOrigin(address, QUrl(PortalRootUrl()));
}
