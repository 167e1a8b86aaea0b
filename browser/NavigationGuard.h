#pragma once
#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class QWebEnginePage;

// Keeps one page's main frame where it is when a navigation that the rule refuses begins: the
// request never leaves the program, and the page keeps its document (no error page).
//
// The page's acceptNavigationRequest cannot tell who started a navigation: a popup setting
// opener.location arrives there exactly as the page's own link. The engine's request for the
// main frame carries the origin that started it; it comes right after acceptNavigationRequest.
class NavigationGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // initiator: the origin that started the navigation, empty for the program's own; target:
    // where it goes; pageAddress: what the page shows now. Addresses as SiteAddress gives them.
    using Rule =
        std::function<bool(const QUrl& initiator, const QUrl& target, const QUrl& pageAddress)>;

    // Guards page's main-frame navigations with rule, for the page's lifetime.
    static void Guard(QWebEnginePage* page, Rule rule);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    NavigationGuard(QWebEnginePage* page, Rule rule);

    QPointer<QWebEnginePage> page_;
    Rule rule_;
};
