#pragma once
#include "recovery/RetrySchedule.h"

#include <QObject>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <QWebEnginePage>
#include <functional>
#include <utility>

class QMessageBox;
class QWebEngineLoadingInfo;
class RecoveryBar;
class ReloadCover;

// Brings one page back by itself after its render process died or its load found no network,
// on RetrySchedule's backoff. Between tries the view shows the engine's error page under a notice
// that says when the next try comes (with a button to try now) or, after a death, a short notice
// instead of a blank area; the engine's error page under the waiting and the certificate notices
// is covered, as its own reload button and advice would contradict them. A page reached by a form
// is never replaced by itself when it fails or dies: the portal may have taken the payment, and a
// notice says so and offers the way on. A refused certificate gets a notice of its own (never
// retried). While a failed form's notice is up, a reload the cashier starts (F5, the context menu,
// the engine's error page) is held and the cashier is asked first: the page is left, for the form's
// fallback page, only on a yes. It only ever navigates the page, or holds back a reload that would
// send a form again, so the page events that follow are the engine's own.
class PageRecovery : public QObject {
    Q_OBJECT
public:
    // loadForProgram sends the page's main frame to an address for the program itself (its
    // leave handler cannot hold it there).
    PageRecovery(QWebEnginePage* page, std::function<void(const QUrl&)> loadForProgram);

    // Whom the notices about a form's page and a refused certificate name to call, the same for
    // every page; the program's supplier, as the program tells.
    static void SetSupplierContact(const QString& contact);
    static QString SupplierContact();

    // Where the page goes when it must not be loaded again, and the notices' buttons that lead
    // there; none until the program tells (a popup's).
    void SetFallbackPages(FallbackPages fallbacks) {
        schedule_.SetFallbackPages(std::move(fallbacks));
    }

    // From the page's acceptNavigationRequest, for the main frame's navigations to url: whether
    // the navigation may go ahead. A reload that would send a form again may not; the page goes
    // to the form's fallback page instead, at once or, while the form's failure is on show, once
    // the cashier has said so.
    bool AcceptNavigation(QWebEnginePage::NavigationType type, const QUrl& url);

    // The page's loadingChanged and renderProcessTerminated, from the page's listener of each,
    // before the page and the control act on them.
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status);

private:
    // What the bar over the page is about.
    enum class Bar { None, Waiting, FormFailed, FormDied, Certificate };

    void Plan(const std::optional<RetrySchedule::Retry>& retry);
    void RunRetry();
    void Navigate(const QString& url);
    void KeepErrorPageWhileWaiting();
    void KeepErrorPage(bool keep);
    // Covers the view under the bar while a notice stands for what the engine's error page would
    // say, or the death notice is up.
    void UpdateCover();
    void ShowBar(Bar bar);
    void ShowTrying();
    void OnBarButton();
    // The cashier's reload of a failed form's page, which would replace its notice.
    bool ReloadsFailedForm(QWebEnginePage::NavigationType type, const QUrl& url) const;
    void AskBeforeLeavingFailedForm();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWebEnginePage* page_;
    std::function<void(const QUrl&)> loadForProgram_;
    RetrySchedule schedule_;
    QTimer timer_;
    QString retryUrl_;
    bool ownNavigation_ = false;
    // The next load to start is a try of the schedule.
    bool trying_ = false;
    // Over the whole view after a death, with its text.
    QPointer<ReloadCover> reloadCover_;
    // Over the whole view, blank, under the waiting and certificate notices.
    QPointer<QWidget> cover_;
    bool filtering_ = false;
    // The death notice is up until the next load ends.
    bool died_ = false;
    // The page is hidden from the engine under the death notice.
    bool pageHidden_ = false;
    // The engine's error page's content is hidden, under the blank cover.
    bool blanked_ = false;
    // Says that a try is still under way, once, when it takes longer than a moment.
    QTimer hung_;
    Bar barShown_ = Bar::None;
    // The engine's error page is turned off for this page, so that failed tries leave the one
    // up as it is.
    bool keepingErrorPage_ = false;
    // The address of the engine's error page on the screen, if one is.
    QString errorPageUrl_;
    QPointer<RecoveryBar> bar_;
    // A navigation was just held back: the load start the engine reports for it changes nothing.
    bool heldBack_ = false;
    QPointer<QMessageBox> question_;
    // The certificate notice's button tried the page again: when its failure comes, the notice
    // says when it was tried.
    bool certificateTry_ = false;
    QTime certificateTriedAt_;
};
