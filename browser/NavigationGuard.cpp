#include "browser/NavigationGuard.h"

#include "browser/SiteAddress.h"

#include <QWebEnginePage>

NavigationGuard::NavigationGuard(QWebEnginePage* page, Rule rule)
    : QWebEngineUrlRequestInterceptor(page), page_(page), rule_(std::move(rule)) {}

void NavigationGuard::Guard(QWebEnginePage* page, Rule rule) {
    page->setUrlRequestInterceptor(new NavigationGuard(page, std::move(rule)));
}

void NavigationGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !page_)
        return;
    const QUrl pageAddress = SiteAddress(page_->url());
    // The engine's own error page (its reload button) stands for the page it replaced.
    const QUrl initiator =
        info.initiator().scheme() == "chrome-error" ? pageAddress : SiteAddress(info.initiator());
    if (rule_(initiator, SiteAddress(info.requestUrl()), pageAddress))
        return;
    // Blocked alone, the request would end in the engine's error page in place of the page;
    // stopped at once, the navigation is dropped and the page keeps its document.
    info.block(true);
    page_->triggerAction(QWebEnginePage::Stop);
}
