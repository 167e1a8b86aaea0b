#include "browser/NavigationGuard.h"

#include "browser/BrowserPage.h"
#include "browser/SiteAddress.h"

#include <QWebEngineLoadingInfo>

namespace {

// What the engine fetches over the network, where the interceptor sees who asked.
bool MakesRequest(const QUrl& url) {
    return url.scheme() == "https" || url.scheme() == "http";
}

bool SameAddress(const QUrl& a, const QUrl& b) {
    return a.adjusted(QUrl::RemoveFragment) == b.adjusted(QUrl::RemoveFragment);
}

} // namespace

NavigationGuard::NavigationGuard(BrowserPage* page, Rule rule, std::function<void()> leave)
    : QWebEngineUrlRequestInterceptor(page), page_(page), rule_(std::move(rule)),
      leave_(std::move(leave)) {}

void NavigationGuard::Guard(BrowserPage* page, Rule rule, std::function<void()> leave) {
    auto* guard = new NavigationGuard(page, std::move(rule), std::move(leave));
    page->setUrlRequestInterceptor(guard);
    // In any order beside the page's other listeners: the guard only notes what the page shows,
    // and leaves a page by a queued navigation.
    QObject::connect(page, &QWebEnginePage::urlChanged, guard, &NavigationGuard::OnUrlChanged);
    QObject::connect(page, &QWebEnginePage::loadingChanged, guard,
                     &NavigationGuard::OnLoadingChanged);
    page->CheckMainFrame([guard](const QUrl& url, QWebEnginePage::NavigationType type, bool own) {
        return guard->AcceptNavigation(url, type, own);
    });
}

bool NavigationGuard::AcceptNavigation(const QUrl& url, int type, bool own) {
    if (own) {
        if (type == QWebEnginePage::NavigationTypeReload && !MakesRequest(page_->url()) && leave_) {
            // Not under the engine's call.
            QMetaObject::invokeMethod(this, leave_, Qt::QueuedConnection);
            return false;
        }
        return true;
    }
    // Judged at its request, where its origin is known.
    if (MakesRequest(url))
        return true;
    return rule_(QUrl(), SiteAddress(url), SiteAddress(page_->url()));
}

// The engine makes some navigations that make no request without asking acceptNavigationRequest
// (about:blank, about:srcdoc), and nothing can stop them before they arrive: nothing tells who
// started them. A page without a web address is nothing the cashier needs once the portal has
// been shown (a move back in history to the program's first blank page reaches one too): left
// for the portal.
void NavigationGuard::OnUrlChanged(const QUrl& url) {
    if (!page_)
        return;
    if (shownWebPage_ && !MakesRequest(url) && !url.isEmpty() &&
        !rule_(QUrl(), SiteAddress(url), SiteAddress(url)) && leave_)
        QMetaObject::invokeMethod(this, leave_, Qt::QueuedConnection);
    // Before the first page of the web, the page shows the program's own blank page.
    if (MakesRequest(url))
        shownWebPage_ = true;
}

void NavigationGuard::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    // A failed try while the error page is kept shows no new one: the one up stays.
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.isErrorPage())
        errorPageOf_ = info.url();
    else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage())
        errorPageOf_.clear();
}

// The engine's own error page (its reload button) stands for the page it replaced: its
// navigation back to that page's address comes with no origin, or with the error page's own.
bool NavigationGuard::FromErrorPage(const QWebEngineUrlRequestInfo& info) const {
    if (info.initiator().scheme() == "chrome-error")
        return true;
    return info.initiator().isEmpty() && !errorPageOf_.isEmpty() &&
           SameAddress(errorPageOf_, info.requestUrl()) && SameAddress(errorPageOf_, page_->url());
}

void NavigationGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !page_ ||
        page_->OwnNavigationTo(info.requestUrl()))
        return;
    const QUrl pageAddress = SiteAddress(page_->url());
    const QUrl initiator = FromErrorPage(info) ? pageAddress : SiteAddress(info.initiator());
    if (rule_(initiator, SiteAddress(info.requestUrl()), pageAddress))
        return;
    // Blocked alone, the request would end in the engine's error page in place of the page;
    // stopped at once, the navigation is dropped and the page keeps its document.
    info.block(true);
    page_->triggerAction(QWebEnginePage::Stop);
}
