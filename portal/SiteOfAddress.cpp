#include "portal/SiteOfAddress.h"

#include "portal/PortalAddresses.h"

namespace {

int DefaultPort(const QString& scheme) {
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "http" || scheme == "ws")
        return 80;
    return -1;
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    // An empty host matches nothing, so two blank addresses do not count as one origin.
    return !a.host().isEmpty() && a.scheme() == b.scheme() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(DefaultPort(a.scheme())) == b.port(DefaultPort(b.scheme()));
}

} // namespace

bool IsPortalAddress(const QUrl& address) {
    return SameOrigin(address, QUrl(PortalRootUrl()));
}

bool MainWindowFollows(const QUrl& initiator, const QUrl& target, const QUrl& windowAddress) {
    return IsPortalAddress(target) || SameOrigin(initiator, windowAddress);
}

QString WayBackToPortal(const QUrl& lastPortalAddress) {
    if (lastPortalAddress.isEmpty() || lastPortalAddress == QUrl(PortalRootUrl()))
        return PortalRootUrl();
    return PaymentPageUrl();
}
