#include "portal/BeforeLogin.h"

#include "portal/PortalAddresses.h"

#include <QUrl>

bool IsBeforeLogin(const QString& lastLoadedAddress) {
    return !IsPortalAddress(QUrl(lastLoadedAddress)) || lastLoadedAddress == PortalRootUrl();
}
