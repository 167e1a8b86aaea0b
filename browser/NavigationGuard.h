#pragma once
#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class BrowserPage;
class QWebEngineLoadingInfo;

// Keeps one page's main frame where it is when a navigation that the rule refuses begins: the
// request never leaves the program, and the page keeps its document (no error page).
//
// The page's acceptNavigationRequest sees every navigation of the main frame, those that make no
// request (about:blank, a blob) included, but cannot tell who started it: a popup setting
// opener.location arrives there exactly as the page's own link. The engine's request for the
// main frame carries the origin that started it; it comes right after acceptNavigationRequest.
// So a navigation that makes a request is judged at its request, by its origin; one that makes
// none, whose origin nothing tells, only by where it goes. Some of those (about:blank,
// about:srcdoc) reach neither: the page they leave on the screen is left at once. The program's
// own navigations are known as such by the page (it makes them), never from an origin the
// engine leaves empty: a sandboxed frame's is empty too.
class NavigationGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // initiator: the origin that started the navigation, empty when it is not known; target:
    // where it goes; pageAddress: what the page shows now. Addresses as SiteAddress gives them.
    // The program's own navigations are not asked.
    using Rule =
        std::function<bool(const QUrl& initiator, const QUrl& target, const QUrl& pageAddress)>;

    // Guards page's main-frame navigations with rule, for the page's lifetime. leave sends the
    // page back where it belongs: run for a page the rule refuses that the engine showed without
    // asking, and for a reload of a page without a web address (about:blank, a blob, data),
    // which would bring back only that page.
    static void Guard(BrowserPage* page, Rule rule, std::function<void()> leave);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    NavigationGuard(BrowserPage* page, Rule rule, std::function<void()> leave);
    bool AcceptNavigation(const QUrl& url, int type, bool own);
    void OnUrlChanged(const QUrl& url);
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    bool FromErrorPage(const QWebEngineUrlRequestInfo& info) const;

    QPointer<BrowserPage> page_;
    Rule rule_;
    std::function<void()> leave_;
    bool shownWebPage_ = false;
    // The address whose load failed into the engine's error page now on show; empty: none.
    QUrl errorPageOf_;
};
