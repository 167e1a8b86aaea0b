#include "browser/PageRecovery.h"

#include "base/ClockTime.h"
#include "browser/BrowserAddress.h"
#include "browser/CashierTexts.h"
#include "browser/NowMs.h"
#include "browser/RecoveryBar.h"
#include "browser/ReloadCover.h"
#include "ui/WindowBoxes.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <utility>

using namespace browser;

namespace {

// Shows or hides the engine's error page's own content (its text and reload button); a page of
// the site is left alone.
const QString ErrorPageShown = "if (location.protocol === 'chrome-error:')"
                               " document.documentElement.style.display = '%1';";

// Whom to call, as the program tells.
QString& Contact() {
    static QString contact;
    return contact;
}

RetrySchedule::Navigation Kind(QWebEnginePage::NavigationType type) {
    switch (type) {
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return RetrySchedule::Navigation::Form;
    case QWebEnginePage::NavigationTypeRedirect:
    case QWebEnginePage::NavigationTypeReload:
        return RetrySchedule::Navigation::RedirectOrReload;
    default:
        return RetrySchedule::Navigation::Other;
    }
}

} // namespace

void PageRecovery::SetSupplierContact(const QString& contact) {
    Contact() = contact;
}

QString PageRecovery::SupplierContact() {
    return Contact();
}

PageRecovery::PageRecovery(QWebEnginePage* page, std::function<void(const QUrl&)> loadForProgram)
    : QObject(page), page_(page), loadForProgram_(std::move(loadForProgram)) {
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % early, sooner than the schedule allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PageRecovery::RunRetry);
    // Once, when a try has gone on for a while.
    hung_.setSingleShot(true);
    connect(&hung_, &QTimer::timeout, this, &PageRecovery::ShowTrying);
}

bool PageRecovery::AcceptNavigation(QWebEnginePage::NavigationType type, const QUrl& url) {
    // The engine may turn a load of the address on show into a reload; ours always go ahead.
    const bool own = std::exchange(ownNavigation_, false);
    heldBack_ = false;
    if (!own && ReloadsFailedForm(type, url)) {
        // Asked once control is back in the event loop, not under the engine's call.
        QMetaObject::invokeMethod(this, &PageRecovery::AskBeforeLeavingFailedForm,
                                  Qt::QueuedConnection);
        heldBack_ = true;
        return false;
    }
    if (type == QWebEnginePage::NavigationTypeReload && !own) {
        if (const std::optional<QString> instead = schedule_.InsteadOfReload()) {
            if (!instead->isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, url = *instead] { Navigate(url); }, Qt::QueuedConnection);
            return false;
        }
    }
    schedule_.OnNavigationAccepted(own ? RetrySchedule::Navigation::Other : Kind(type));
    return true;
}

bool PageRecovery::ReloadsFailedForm(QWebEnginePage::NavigationType type, const QUrl& url) const {
    if (barShown_ != Bar::FormFailed && barShown_ != Bar::FormDied)
        return false;
    // F5 and the context menu reload; the engine's error page reloads by navigating to the
    // address that failed. The program's own loads (Typed) go where the program sends them.
    return type == QWebEnginePage::NavigationTypeReload ||
           (type != QWebEnginePage::NavigationTypeRedirect &&
            type != QWebEnginePage::NavigationTypeTyped && !errorPageUrl_.isEmpty() &&
            BrowserAddress(url) == errorPageUrl_);
}

void PageRecovery::AskBeforeLeavingFailedForm() {
    const std::optional<FallbackPage> instead = schedule_.PageInsteadOfReload();
    QWebEngineView* view = QWebEngineView::forPage(page_);
    // A popup has no page to go to: its notice stays, and the cashier closes it.
    if (question_ || !instead || instead->url.isEmpty() || !view || !bar_)
        return;
    const QString text = CashierTexts::ReloadQuestion(
        barShown_ == Bar::FormFailed ? CashierTexts::FormFailedNotice(Contact())
                                     : CashierTexts::FormDiedNotice(Contact()));
    auto* box = new QMessageBox(QMessageBox::Warning, CashierTexts::ReloadQuestionTitle, text,
                                QMessageBox::NoButton, view->window());
    box->setObjectName("ReloadQuestion");
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* leave = box->addButton(instead->buttonText, QMessageBox::AcceptRole);
    QPushButton* stay = box->addButton(CashierTexts::StayOnPage, QMessageBox::RejectRole);
    // The page stays unless the cashier chooses otherwise.
    box->setDefaultButton(stay);
    box->setEscapeButton(stay);
    connect(box, &QDialog::finished, this, [this, box, leave] {
        // Only while the page still shows its failure: the page may have moved meanwhile.
        if (box->clickedButton() != leave ||
            (barShown_ != Bar::FormFailed && barShown_ != Bar::FormDied))
            return;
        if (const std::optional<QString> url = schedule_.InsteadOfReload(); url && !url->isEmpty())
            Navigate(*url);
    });
    question_ = box;
    WindowBoxes::Open(box);
}

void PageRecovery::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // The engine reports a start also for a navigation that was held back.
        if (std::exchange(heldBack_, false))
            break;
        // A try, or someone else navigated (the cashier, the page, the page rules): that load
        // decides.
        if (!info.isErrorPage()) {
            // Someone else's navigation gets the engine's error page should it fail.
            if (!trying_)
                KeepErrorPage(false);
            timer_.stop();
            // During a try the waiting notice stays as it is, so that nothing is drawn while the
            // engine makes the try; only a try that hangs gets its text changed. The certificate
            // notice stays through its button's try too: its answer is the notice's next text.
            const bool tried = std::exchange(trying_, false);
            if (tried && barShown_ == Bar::Waiting) {
                hung_.start(1'000);
            } else if (!tried || barShown_ != Bar::Certificate) {
                certificateTry_ = false;
                ShowBar(Bar::None);
            }
        }
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        died_ = false;
        if (!info.isErrorPage()) {
            KeepErrorPage(false);
            certificateTry_ = false;
            ShowBar(Bar::None);
            errorPageUrl_.clear();
        }
        schedule_.OnLoadSucceeded(BrowserAddress(info.url()));
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        died_ = false;
        if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
            KeepErrorPage(false);
            Plan(std::nullopt);
            certificateTriedAt_ =
                std::exchange(certificateTry_, false) ? QTime::currentTime() : QTime();
            ShowBar(Bar::Certificate);
            break;
        }
        Plan(schedule_.OnLoadFailed(BrowserAddress(info.url()), info.errorCode()));
        // A failure the engine shows its error page for; one that does not (the error page
        // turned off) leaves what was up before.
        if (info.isErrorPage())
            errorPageUrl_ = BrowserAddress(info.url());
        KeepErrorPageWhileWaiting();
        if (timer_.isActive())
            ShowBar(Bar::Waiting);
        else if (IsNetworkFailure(info.errorCode()) && schedule_.InsteadOfReload())
            ShowBar(Bar::FormFailed);
        else
            ShowBar(Bar::None);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
    UpdateCover();
}

void PageRecovery::OnRenderProcessTerminated(
    QWebEnginePage::RenderProcessTerminationStatus status) {
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    // Nothing is left on the screen to keep: the next try shows the engine's error page.
    errorPageUrl_.clear();
    KeepErrorPage(false);
    Plan(schedule_.OnRendererDied(NowMs(), BrowserAddress(page_->url())));
    if (timer_.isActive()) {
        ShowBar(Bar::None);
        died_ = true;
    } else if (schedule_.InsteadOfReload()) {
        ShowBar(Bar::FormDied);
    }
    UpdateCover();
}

void PageRecovery::Plan(const std::optional<RetrySchedule::Retry>& retry) {
    if (!retry) {
        timer_.stop();
        return;
    }
    retryUrl_ = retry->url;
    timer_.start(retry->delayMs);
}

void PageRecovery::RunRetry() {
    schedule_.OnRetryStarted(NowMs());
    trying_ = true;
    Navigate(retryUrl_);
}

void PageRecovery::Navigate(const QString& url) {
    // A plain navigation: nothing the page once sent goes out again.
    ownNavigation_ = true;
    loadForProgram_(QUrl(url));
}

void PageRecovery::ShowBar(Bar bar) {
    barShown_ = bar;
    hung_.stop();
    // A question about a failure no longer on show has nothing left to answer.
    if (question_ && bar != Bar::FormFailed && bar != Bar::FormDied)
        question_->reject();
    if (bar == Bar::None) {
        if (bar_)
            bar_->hide();
        return;
    }
    QWebEngineView* view = QWebEngineView::forPage(page_);
    if (!view)
        return;
    if (!bar_) {
        bar_ = new RecoveryBar(view);
        connect(bar_, &RecoveryBar::ButtonClicked, this, &PageRecovery::OnBarButton);
    }
    // A popup has no page of its own to go to: the cashier closes it.
    const auto buttonFor = [](const std::optional<FallbackPage>& page) {
        return page && !page->url.isEmpty() ? page->buttonText : QString();
    };
    switch (bar) {
    case Bar::Waiting:
        bar_->Show(CashierTexts::WaitingNotice(
                       QTime::currentTime().addMSecs(std::max(timer_.remainingTime(), 0))),
                   CashierTexts::TryNow);
        break;
    case Bar::FormFailed:
        bar_->Show(CashierTexts::FormFailedNotice(Contact()),
                   buttonFor(schedule_.PageInsteadOfReload()));
        break;
    case Bar::FormDied:
        bar_->Show(CashierTexts::FormDiedNotice(Contact()),
                   buttonFor(schedule_.PageInsteadOfReload()));
        break;
    case Bar::Certificate:
        bar_->Show(certificateTriedAt_.isValid()
                       ? CashierTexts::CertificateAgainNotice(certificateTriedAt_, Contact())
                       : CashierTexts::CertificateNotice(Contact()),
                   buttonFor(schedule_.Fallbacks().home));
        break;
    case Bar::None:
        break;
    }
}

void PageRecovery::ShowTrying() {
    if (barShown_ == Bar::Waiting && bar_ && !timer_.isActive())
        bar_->SetText(CashierTexts::TryingNotice);
}

void PageRecovery::OnBarButton() {
    switch (barShown_) {
    case Bar::Waiting:
        timer_.stop();
        RunRetry();
        break;
    case Bar::FormFailed:
    case Bar::FormDied:
        if (const std::optional<QString> url = schedule_.InsteadOfReload(); url && !url->isEmpty())
            Navigate(*url);
        break;
    case Bar::Certificate:
        if (!schedule_.Fallbacks().home.url.isEmpty()) {
            trying_ = true;
            certificateTry_ = true;
            Navigate(schedule_.Fallbacks().home.url);
        }
        break;
    case Bar::None:
        break;
    }
}

void PageRecovery::KeepErrorPageWhileWaiting() {
    // The error page of the address the tries go to is up: each failed try would only build the
    // same page again, and draw it.
    if (timer_.isActive() && !errorPageUrl_.isEmpty() && errorPageUrl_ == retryUrl_)
        KeepErrorPage(true);
}

void PageRecovery::KeepErrorPage(bool keep) {
    // While the engine's error page is up, a try that fails leaves it as it is.
    if (keep == keepingErrorPage_)
        return;
    keepingErrorPage_ = keep;
    page_->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, !keep);
}

void PageRecovery::UpdateCover() {
    QWebEngineView* view = QWebEngineView::forPage(page_);
    if (!view)
        return;
    // The engine's error page under these notices offers its own reload and advice that does
    // not fit them (to check the connection, that the site may have moved): not shown with them.
    const bool blank = !died_ && (barShown_ == Bar::Waiting || barShown_ == Bar::Certificate);
    const auto place = [this, view](QWidget* cover, bool show) {
        if (!show) {
            if (cover)
                cover->hide();
            return;
        }
        cover->setGeometry(view->rect());
        cover->raise();
        cover->show();
        if (bar_ && !bar_->isHidden())
            bar_->raise();
    };
    if (died_ && !reloadCover_)
        reloadCover_ = new ReloadCover(view);
    if (blank && !cover_) {
        // Blank: the bar above it is the one thing said.
        cover_ = new QWidget(view);
        cover_->setAutoFillBackground(true);
    }
    if (!filtering_ && (reloadCover_ || cover_)) {
        filtering_ = true;
        view->installEventFilter(this);
    }
    place(reloadCover_, died_);
    place(cover_, blank);
    // What a screen reader reads of the page goes with it: each error page under the notice (a
    // try's too, should one be built) is emptied, and shown again once the notice goes. The
    // engine keeps drawing the page meanwhile, or its accessibility tree would keep what it
    // said before.
    if (blank || blanked_) {
        blanked_ = blank;
        page_->runJavaScript(ErrorPageShown.arg(blank ? "none" : ""),
                             QWebEngineScript::ApplicationWorld);
    }
    if (died_ == pageHidden_)
        return;
    pageHidden_ = died_;
    // Nothing of a dead page can be seen under its notice: the engine draws nothing of it
    // meanwhile, nor of the try's page should the try fail. A view not on the screen shows its
    // page when it is shown again.
    if (pageHidden_)
        page_->setVisible(false);
    else if (view->isVisible())
        page_->setVisible(true);
}

bool PageRecovery::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QWebEngineView::forPage(page_)) {
        if (event->type() == QEvent::Resize) {
            for (QWidget* cover : {static_cast<QWidget*>(reloadCover_), cover_.data()})
                if (cover)
                    cover->setGeometry(static_cast<QWidget*>(watched)->rect());
        } else if (event->type() == QEvent::Show && pageHidden_) {
            // The view shows its page as it is shown again (a restore from minimised): hidden
            // again as long as the death notice is up.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (pageHidden_)
                        page_->setVisible(false);
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::ChildAdded && (pageHidden_ || blanked_)) {
            // The engine's new widget for the page (a new render process) would lie over the
            // cover; the bar stays over both.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    for (QWidget* cover : {static_cast<QWidget*>(reloadCover_), cover_.data()})
                        if (cover && !cover->isHidden())
                            cover->raise();
                    if (bar_ && !bar_->isHidden())
                        bar_->raise();
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
