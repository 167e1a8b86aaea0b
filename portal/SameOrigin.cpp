#include "portal/SameOrigin.h"

namespace {

int DefaultPort(const QString& scheme) {
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "http" || scheme == "ws")
        return 80;
    return -1;
}

} // namespace

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return !a.host().isEmpty() && a.scheme() == b.scheme() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(DefaultPort(a.scheme())) == b.port(DefaultPort(b.scheme()));
}
