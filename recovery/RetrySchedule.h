#pragma once
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>
#include <utility>

// Chromium's net error codes of a load that could not reach the server, or lost it: the server
// may be fine again a moment later. Certificate and other security errors are not among them.
bool IsNetworkFailure(int errorCode);

// Where a page goes when the page itself must not be loaded again. Empty: nowhere (a popup).
struct FallbackPages {
    QString startPage;   // before login
    QString paymentPage; // after login
};

// When and where a page is loaded again after its render process died or its load found no
// network: after 1, 2, 4, 8, 16 and 30 s, then every 30 s until a load succeeds, never in a tight
// loop and never giving up. A page that dies again soon after such a reload goes to the start
// page instead, and keeps the backoff running even though its reload succeeded. A form is never
// sent again, and a page that carried one, or was reached by one, is never replaced by itself:
// the portal may have taken the form even though its answer never came, so when such a page
// fails or dies it stays for the cashier, who may leave it for the payment page (the start page
// before login) by a plain navigation.
//
// "Before login" is told by the last page that loaded: nothing yet, a page off the portal, or the
// start page itself; after login it is any other page of the start page's site.
class RetrySchedule {
public:
    static constexpr std::array<qint64, 6> DelaysMs = {1'000, 2'000, 4'000, 8'000, 16'000, 30'000};
    // A render process that dies this soon after a reload counts as dying again.
    static constexpr qint64 SoonAfterRetryMs = 10'000;

    struct Retry {
        qint64 delayMs;
        QString url;
        bool operator==(const Retry&) const = default;
    };

    explicit RetrySchedule(FallbackPages fallbacks = {}) : fallbacks_(std::move(fallbacks)) {}
    void SetFallbackPages(FallbackPages fallbacks) { fallbacks_ = std::move(fallbacks); }

    // The main frame's navigations as the engine accepts them: a form's, a redirect or a reload
    // (which carries what the navigation before it carried), or any other.
    enum class Navigation { Form, RedirectOrReload, Other };
    void OnNavigationAccepted(Navigation navigation);

    // A reload of a page that carried a form would send it again: the address to go to instead
    // (empty: nowhere), or none when the reload may go ahead. The same address is the cashier's
    // way out of such a page when it failed or died.
    std::optional<QString> InsteadOfReload() const;

    const FallbackPages& Fallbacks() const { return fallbacks_; }

    void OnLoadSucceeded(const QString& url);
    // Each answer is the retry to make, or none; it replaces any retry still waiting. A page
    // reached by a form gets none (InsteadOfReload() tells where the cashier may go).
    std::optional<Retry> OnLoadFailed(const QString& url, int errorCode);
    std::optional<Retry> OnRendererDied(qint64 nowMs, const QString& url);
    // The retry that the last answer asked for has been started.
    void OnRetryStarted(qint64 nowMs);

private:
    enum class Cause { Network, Renderer };
    std::optional<Retry> Schedule(Cause cause, const QString& target, bool diedAgainSoon);
    QString FallbackPage() const;

    FallbackPages fallbacks_;
    bool viaForm_ = false;
    QString lastLoaded_;
    int triesInARow_ = 0;
    bool loadedSinceRetry_ = true;
    Cause lastRetryCause_ = Cause::Network;
    Cause pendingCause_ = Cause::Network;
    std::optional<qint64> lastRetryMs_;
};
