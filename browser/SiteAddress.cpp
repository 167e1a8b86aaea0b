/*
 * Unwraps blob and filesystem addresses by recursion, until an address of another scheme or none
 * remains.
 */
#include "browser/SiteAddress.h"

QUrl SiteAddress(const QUrl& address) {
    const QString scheme = address.scheme();
    if (scheme == "blob" || scheme == "filesystem")
        return SiteAddress(QUrl(address.path(QUrl::FullyEncoded)));
    if (scheme.isEmpty() || scheme == "about")
        return {};
    return address;
}
