#include "portal/MainWindowFollows.h"

#include "portal/PortalAddresses.h"
#include "portal/SameOrigin.h"

bool MainWindowFollows(const QUrl& initiator, const QUrl& target, const QUrl& windowAddress) {
    return IsPortalAddress(target) || SameOrigin(initiator, windowAddress);
}
