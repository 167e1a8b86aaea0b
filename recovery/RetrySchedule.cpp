#include "recovery/RetrySchedule.h"

#include <algorithm>

namespace {

// From Chromium's net error list: the failures to reach the site, or to get a whole answer from
// it, that pass by themselves. What else a page's load can end with is no outage and is left to the
// engine's error page: the program's own refusals and the page's (a try would only repeat them), a
// wrong or unproven peer (TLS errors and certificates: a try proves nothing), an address or answer
// that is wrong as it stands, and protocols the engine does not speak here (HTTP/2, QUIC, FTP).
constexpr std::array NetworkFailures = {
    -7,   // TIMED_OUT
    -12,  // INSUFFICIENT_RESOURCES: seen after the portal restarted under the engine
    -15,  // SOCKET_NOT_CONNECTED
    -21,  // NETWORK_CHANGED
    -100, // CONNECTION_CLOSED
    -101, // CONNECTION_RESET
    -102, // CONNECTION_REFUSED
    -103, // CONNECTION_ABORTED
    -104, // CONNECTION_FAILED
    -105, // NAME_NOT_RESOLVED
    -106, // INTERNET_DISCONNECTED
    -109, // ADDRESS_UNREACHABLE
    -111, // TUNNEL_CONNECTION_FAILED: the relay could not reach the site
    -118, // CONNECTION_TIMED_OUT
    -119, // HOST_RESOLVER_QUEUE_TOO_LARGE
    -130, // PROXY_CONNECTION_FAILED
    -137, // NAME_RESOLUTION_FAILED
    -139, // TEMPORARILY_THROTTLED: the engine's own throttle
    -147, // ADDRESS_IN_USE: no local port free
    -176, // NO_BUFFER_SPACE
    -320, // INVALID_RESPONSE
    -324, // EMPTY_RESPONSE
    -331, // NETWORK_IO_SUSPENDED: the machine went to sleep
    -354, // CONTENT_LENGTH_MISMATCH: the answer cut short
    -355, // INCOMPLETE_CHUNKED_ENCODING: the answer cut short
    -357, // RESPONSE_HEADERS_TRUNCATED
    -800, // DNS_MALFORMED_RESPONSE
    -802, // DNS_SERVER_FAILED
    -803, // DNS_TIMED_OUT
};

} // namespace

bool IsNetworkFailure(int errorCode) {
    return std::find(NetworkFailures.begin(), NetworkFailures.end(), errorCode) !=
           NetworkFailures.end();
}

void RetrySchedule::OnNavigationAccepted(Navigation navigation) {
    // A redirect or reload keeps the flag, so a page reached by a form and then a redirect still
    // counts as the form's.
    if (navigation != Navigation::RedirectOrReload)
        viaForm_ = navigation == Navigation::Form;
}

std::optional<QString> RetrySchedule::InsteadOfReload() const {
    if (const std::optional<FallbackPage> page = PageInsteadOfReload())
        return page->url;
    return std::nullopt;
}

std::optional<FallbackPage> RetrySchedule::PageInsteadOfReload() const {
    if (!viaForm_)
        return std::nullopt;
    // An empty page still means "do not reload"; only nullopt lets the reload go ahead.
    return fallbacks_.afterForm ? fallbacks_.afterForm(lastLoaded_) : FallbackPage{};
}

void RetrySchedule::OnLoadSucceeded(const QString& url) {
    lastLoaded_ = url;
    loadedSinceRetry_ = true;
}

std::optional<RetrySchedule::Retry> RetrySchedule::OnLoadFailed(const QString& url, int errorCode) {
    if (!IsNetworkFailure(errorCode) || viaForm_)
        return std::nullopt;
    return Schedule(Cause::Network, url, false);
}

std::optional<RetrySchedule::Retry> RetrySchedule::OnRendererDied(qint64 nowMs,
                                                                  const QString& url) {
    if (viaForm_)
        return std::nullopt;
    // A death 4 s after a renderer retry started counts as again; one after 12 s, or after a
    // network retry, does not.
    const bool again = lastRetryMs_ && lastRetryCause_ == Cause::Renderer &&
                       nowMs - *lastRetryMs_ <= SoonAfterRetryMs;
    QString target = url;
    if (again && !fallbacks_.home.url.isEmpty())
        target = fallbacks_.home.url;
    return Schedule(Cause::Renderer, target, again);
}

void RetrySchedule::OnRetryStarted(qint64 nowMs) {
    // Counted from the start of the retry, not from its scheduling, so the delay does not use up
    // the window.
    lastRetryMs_ = nowMs;
    lastRetryCause_ = pendingCause_;
    loadedSinceRetry_ = false;
}

std::optional<RetrySchedule::Retry> RetrySchedule::Schedule(Cause cause, const QString& target,
                                                            bool diedAgainSoon) {
    if (target.isEmpty())
        return std::nullopt;
    // A successful load ends the run of trouble, unless its page died again right after.
    if (loadedSinceRetry_ && !diedAgainSoon)
        triesInARow_ = 0;
    // The first try takes step 0 (1 s); from the sixth on, the index stays at 5 (30 s).
    const auto step = std::min<std::size_t>(triesInARow_, DelaysMs.size() - 1);
    ++triesInARow_;
    pendingCause_ = cause;
    return Retry{DelaysMs[step], target};
}
