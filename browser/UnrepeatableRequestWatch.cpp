/*
 * Installs an interceptor on a web profile that runs a callback synchronously for each request
 * whose method is not known to be repeatable; the request itself is neither changed nor blocked.
 */
#include "browser/UnrepeatableRequestWatch.h"

#include <QWebEngineProfile>

bool MaySendTwice(const QByteArray& method) {
    // The match is exact and case-sensitive, so an unknown method counts as unrepeatable.
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

UnrepeatableRequestWatch::UnrepeatableRequestWatch(QObject* parent,
                                                   std::function<void()> beforeUnrepeatable)
    : QWebEngineUrlRequestInterceptor(parent), beforeUnrepeatable_(std::move(beforeUnrepeatable)) {}

void UnrepeatableRequestWatch::Watch(QWebEngineProfile* profile,
                                     std::function<void()> beforeUnrepeatable) {
    // The profile does not take ownership of its interceptor, so being its parent is what deletes
    // it.
    profile->setUrlRequestInterceptor(
        new UnrepeatableRequestWatch(profile, std::move(beforeUnrepeatable)));
}

void UnrepeatableRequestWatch::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!MaySendTwice(info.requestMethod()))
        beforeUnrepeatable_();
}
