#pragma once
#include <QString>
#include <QtGlobal>
#include <array>
#include <functional>
#include <optional>
#include <utility>

// Chromium's net error codes of a load that could not reach the server, or lost it: the server
// may be fine again a moment later. Certificate and other security errors are not among them.
bool IsNetworkFailure(int errorCode);

// A page to go to instead of one that must not be loaded again, and the words of the notice's
// button that leads there. No address: nowhere (a popup has no page of its own to go to).
struct FallbackPage {
    QString url;
    QString buttonText;
};

// Where a page goes when the page itself must not be loaded again, as the program tells it.
// Empty: nowhere (a popup).
struct FallbackPages {
    // Where a page goes that dies again soon after its reload, and the way on from a refused
    // certificate.
    FallbackPage home;
    // Where a page that carried a form goes instead, told by the address of the last page that
    // loaded (empty: none has yet).
    std::function<FallbackPage(const QString& lastLoaded)> afterForm;
};

// When and where a page is loaded again after its render process died or its load found no
// network: after 1, 2, 4, 8, 16 and 30 s, then every 30 s until a load succeeds, never in a tight
// loop and never giving up. A page that dies again soon after such a reload goes to the home page
// instead, and keeps the backoff running even though its reload succeeded. A form is never sent
// again, and a page that carried one, or was reached by one, is never replaced by itself: the
// portal may have taken the form even though its answer never came, so when such a page fails
// or dies it stays for the cashier, who may leave it, by a plain navigation, for the page that
// the program names for it.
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
    // The same, with the words of the button that leads there.
    std::optional<FallbackPage> PageInsteadOfReload() const;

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

    FallbackPages fallbacks_;
    bool viaForm_ = false;
    QString lastLoaded_;
    int triesInARow_ = 0;
    bool loadedSinceRetry_ = true;
    Cause lastRetryCause_ = Cause::Network;
    Cause pendingCause_ = Cause::Network;
    std::optional<qint64> lastRetryMs_;
};
