#pragma once
#include "platform/RetrySchedule.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

class QLabel;
class QWebEngineLoadingInfo;

// Brings one page back by itself after its render process died or its load found no network,
// on RetrySchedule's backoff. Between tries the view shows the engine's error page or, after a
// death, a short notice instead of a blank area. It only ever navigates the page, or holds back a
// reload that would send a form again, so the page events that follow are the engine's own.
class PageRecovery : public QObject {
    Q_OBJECT
public:
    explicit PageRecovery(QWebEnginePage* page);

    // The recovery attached to page, or nullptr.
    static PageRecovery* Of(QWebEnginePage* page);

    void SetFallbackPages(FallbackPages fallbacks) { schedule_.SetFallbackPages(fallbacks); }

    // From the page's acceptNavigationRequest, for the main frame's navigations: whether the
    // navigation may go ahead. A reload that would send a form again may not; the page goes to
    // the payment page (the start page before login) instead.
    bool AcceptNavigation(QWebEnginePage::NavigationType type);

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void Plan(const std::optional<RetrySchedule::Retry>& retry);
    void RunRetry();
    void Navigate(const QString& url);
    void ShowNotice();
    void HideNotice();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWebEnginePage* page_;
    RetrySchedule schedule_;
    QTimer timer_;
    QString retryUrl_;
    bool ownNavigation_ = false;
    QPointer<QLabel> notice_;
};
