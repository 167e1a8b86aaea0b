/*
 * Builds the https addresses from one compile-time host, so they share the same origin.
 */
#include "portal/PortalAddresses.h"

#include "BuildSettings.h"

QString PortalHost() {
    return QStringLiteral(KESTRAVA_PORTAL_HOST);
}

QString PortalRootUrl() {
    return "https://" + PortalHost() + "/";
}

QString PaymentPageUrl() {
    return "https://" + PortalHost() + "/Payment/AuthenticatedPayment";
}
