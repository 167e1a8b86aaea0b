#pragma once
#include <QString>
#include <QUrl>

// The address as the browser reports it: host in lower case, fully percent-encoded. The one
// form in which the control, its pages and their recovery compare addresses.
inline QString BrowserAddress(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}
