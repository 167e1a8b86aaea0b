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
// death, a short notice instead of a blank area. It only ever navigates the page, so the page
// events that follow are the engine's own.
class PageRecovery : public QObject {
    Q_OBJECT
public:
    explicit PageRecovery(QWebEnginePage* page);

    // The recovery attached to page, or nullptr.
    static PageRecovery* Of(QWebEnginePage* page);

    void SetFallbackPages(FallbackPages fallbacks) { schedule_.SetFallbackPages(fallbacks); }

    // From the page's acceptNavigationRequest, for the main frame's navigations it accepts.
    void OnNavigationAccepted(QWebEnginePage::NavigationType type);

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);
    void Plan(const std::optional<RetrySchedule::Retry>& retry);
    void RunRetry();
    void ShowNotice();
    void HideNotice();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWebEnginePage* page_;
    RetrySchedule schedule_;
    QTimer timer_;
    QString retryUrl_;
    QPointer<QLabel> notice_;
};
