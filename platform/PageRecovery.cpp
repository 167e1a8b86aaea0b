/*
 * Turns the engine's load and render process events into timed retries and notices. RetrySchedule
 * decides whether and when to try; Plan puts its answer on timer_, RunRetry fires it, and Navigate
 * loads the address, whose own events come back through AcceptNavigation and OnLoadingChanged. Two
 * notices are kept apart: a label that covers the whole view after a render process death, and a
 * banner with a button for trouble the user should know of. told_ records which banner is meant,
 * and so what its button does.
 */
#include "platform/PageRecovery.h"

#include "BuildSettings.h"
#include "platform/BrowserPage.h"
#include "platform/RecoveryNotice.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <algorithm>
#include <utility>

namespace {

const QString NoticeText = "Sayfa yeniden yükleniyor…";

// ShowCountdown fills in %1 with whole seconds.
const QString WaitingText =
    "Portala ulaşılamıyor. Program %1 saniye sonra kendiliğinden yeniden deneyecek.";
const QString TryingText = "Portala ulaşılamıyor. Program yeniden deniyor…";
const QString TryNowButton = "Şimdi dene";
const QString FormFailedText =
    "Ödeme gönderilirken bağlantı kesildi. Ödeme portala ulaşmış olabilir: yeniden denemeden "
    "önce portaldaki işlem listesini kontrol edin.";
const QString FormDiedText =
    "Gönderilen ödemenin sayfası beklenmedik biçimde kapandı. Ödeme portala ulaşmış olabilir: "
    "yeniden denemeden önce portaldaki işlem listesini kontrol edin.";
const QString PaymentPageButton = "Ödeme sayfasını aç";
const QString StartPageButton = "Başlangıç sayfasına dön";
const QString CertificateText =
    "Portalın kimliği doğrulanamadı, bu yüzden sayfa açılmadı. Bu bağlantı kendiliğinden "
    "yeniden denenmez. Lütfen destek için arayın: %1";

// Whom to call: the About text's supplier.
QString Contact() {
    return QString::fromUtf8(KESTRAVA_ABOUT_FIRM " - " KESTRAVA_ABOUT_CONTACT
                                                 ", " KESTRAVA_ABOUT_PHONE
                                                 " - " KESTRAVA_ABOUT_EMAIL);
}

QString Address(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

qint64 Now() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Only form posts, redirects and reloads matter to the schedule; links, typed addresses and
// history steps all count as Other.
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

// Being a direct child of the page is what lets Of find this object, and it ends its life with the
// page.
PageRecovery::PageRecovery(QWebEnginePage* page) : QObject(page), page_(page) {
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % early, sooner than the schedule allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PageRecovery::RunRetry);
    countdown_.setSingleShot(true);
    countdown_.setTimerType(Qt::PreciseTimer);
    connect(&countdown_, &QTimer::timeout, this, &PageRecovery::ShowCountdown);
    connect(page, &QWebEnginePage::loadingChanged, this, &PageRecovery::OnLoadingChanged);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                OnRenderProcessTerminated(status);
            });
}

PageRecovery* PageRecovery::Of(QWebEnginePage* page) {
    return page->findChild<PageRecovery*>(QString(), Qt::FindDirectChildrenOnly);
}

bool PageRecovery::AcceptNavigation(QWebEnginePage::NavigationType type) {
    // The engine may turn a load of the address on show into a reload; ours always go ahead.
    const bool own = std::exchange(ownNavigation_, false);
    // The mark has been used up by now, so it vouches for one navigation only. A reload by anyone
    // else is put to the schedule first.
    if (type == QWebEnginePage::NavigationTypeReload && !own) {
        // No value lets the reload go ahead. An empty address refuses it with nowhere else to go;
        // any other address is opened instead, queued so that the engine gets its refusal before a
        // new navigation starts.
        if (const std::optional<QString> instead = schedule_.InsteadOfReload()) {
            if (!instead->isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, url = *instead] { Navigate(url); }, Qt::QueuedConnection);
            return false;
        }
    }
    // Our own load is recorded as Other even when the engine calls it a reload.
    schedule_.OnNavigationAccepted(own ? RetrySchedule::Navigation::Other : Kind(type));
    return true;
}

void PageRecovery::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // A try, or someone else navigated (the cashier, the page, the page rules): that load
        // decides.
        if (!info.isErrorPage()) {
            timer_.stop();
            // During a try the waiting notice stays as it is, so that nothing is drawn while the
            // engine makes the try; only a try that hangs gets its text changed.
            if (std::exchange(trying_, false) && told_ == Notice::Waiting)
                countdown_.start(1'000);
            else
                Tell(Notice::None);
        }
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        HideNotice();
        // The engine's error page finishes as a load too, and the banner that explains it must
        // stay up.
        if (!info.isErrorPage())
            Tell(Notice::None);
        schedule_.OnLoadSucceeded(Address(info.url()));
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        HideNotice();
        if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
            // Cancels a pending try; the schedule is not told of this failure, so it plans none.
            Plan(std::nullopt);
            Tell(Notice::Certificate);
            break;
        }
        Plan(schedule_.OnLoadFailed(Address(info.url()), info.errorCode()));
        // An active timer means that Plan has just been given a retry. Without one, a network
        // failure gets the form warning only if a reload would send a form again.
        if (timer_.isActive())
            Tell(Notice::Waiting);
        else if (IsNetworkFailure(info.errorCode()) && schedule_.InsteadOfReload())
            Tell(Notice::FormFailed);
        else
            Tell(Notice::None);
        break;
    // A stopped load plans no try and leaves the notices as they are.
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}

void PageRecovery::OnRenderProcessTerminated(
    QWebEnginePage::RenderProcessTerminationStatus status) {
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    // Plan comes first because the timer then tells the cases apart: with a retry pending the
    // label covers the view, and with a form at stake the banner warns instead. Otherwise the view
    // is left alone.
    Plan(schedule_.OnRendererDied(Now(), Address(page_->url())));
    if (timer_.isActive()) {
        Tell(Notice::None);
        ShowNotice();
    } else if (schedule_.InsteadOfReload()) {
        Tell(Notice::FormDied);
    }
}

// There is one pending try at most: a new one replaces the old address and restarts the timer, and
// no value cancels it.
void PageRecovery::Plan(const std::optional<RetrySchedule::Retry>& retry) {
    if (!retry) {
        timer_.stop();
        return;
    }
    retryUrl_ = retry->url;
    timer_.start(retry->delayMs);
}

void PageRecovery::RunRetry() {
    schedule_.OnRetryStarted(Now());
    // Set before navigating, so that the load start that follows is taken for a try and keeps the
    // waiting banner.
    trying_ = true;
    Navigate(retryUrl_);
}

void PageRecovery::Navigate(const QString& url) {
    // A plain navigation: nothing the page once sent goes out again.
    ownNavigation_ = true;
    // page_ must be a BrowserPage. The mark above has to be set before this call, as
    // AcceptNavigation reads it during the load.
    qobject_cast<BrowserPage*>(page_)->LoadForProgram(QUrl(url));
}

void PageRecovery::Tell(Notice notice) {
    told_ = notice;
    // Stopped before anything else, so that an old countdown cannot write over the text of the
    // next notice.
    countdown_.stop();
    if (notice == Notice::None) {
        if (banner_)
            banner_->hide();
        return;
    }
    QWebEngineView* view = QWebEngineView::forPage(page_);
    if (!view)
        return;
    if (!banner_) {
        banner_ = new RecoveryNotice(view);
        connect(banner_, &RecoveryNotice::ButtonClicked, this, &PageRecovery::OnNoticeButton);
    }
    const FallbackPages& fallbacks = schedule_.Fallbacks();
    // A popup has no page of its own to go to: the cashier closes it.
    const auto buttonFor = [&](const QString& url) {
        if (url.isEmpty())
            return QString();
        // The label follows the address: the payment page has its own button, and any other
        // address is taken for the start page.
        return url == fallbacks.paymentPage ? PaymentPageButton : StartPageButton;
    };
    switch (notice) {
    case Notice::Waiting:
        banner_->Show(QString(), TryNowButton);
        // Needs told_ and banner_ already set; it supplies the text left empty above.
        ShowCountdown();
        break;
    case Notice::FormFailed:
        banner_->Show(FormFailedText, buttonFor(schedule_.InsteadOfReload().value_or(QString())));
        break;
    case Notice::FormDied:
        banner_->Show(FormDiedText, buttonFor(schedule_.InsteadOfReload().value_or(QString())));
        break;
    case Notice::Certificate:
        banner_->Show(CertificateText.arg(Contact()), buttonFor(fallbacks.startPage));
        break;
    case Notice::None:
        break;
    }
}

void PageRecovery::ShowCountdown() {
    if (told_ != Notice::Waiting || !banner_)
        return;
    // No pending try while the notice still says Waiting: the try itself is under way.
    if (!timer_.isActive()) {
        banner_->SetText(TryingText);
        return;
    }
    const int remainingMs = std::max(timer_.remainingTime(), 0);
    // Rounded up, and never below 1: with 4200 ms left it shows 5 and wakes again after 200 ms,
    // when 4000 ms are left and it shows 4.
    const int seconds = std::max((remainingMs + 999) / 1000, 1);
    banner_->SetText(WaitingText.arg(seconds));
    // Woken again only when the number shown goes down; in the last second the try comes first.
    if (seconds > 1)
        countdown_.start(remainingMs - (seconds - 1) * 1000);
}

void PageRecovery::OnNoticeButton() {
    switch (told_) {
    case Notice::Waiting:
        // Stopped first, or the pending try would run a second time.
        timer_.stop();
        RunRetry();
        break;
    case Notice::FormFailed:
    case Notice::FormDied:
        // The schedule is asked again at the click, so the address is the current one and not the
        // one known when the banner appeared.
        if (const std::optional<QString> url = schedule_.InsteadOfReload(); url && !url->isEmpty())
            Navigate(*url);
        break;
    case Notice::Certificate:
        if (!schedule_.Fallbacks().startPage.isEmpty())
            Navigate(schedule_.Fallbacks().startPage);
        break;
    case Notice::None:
        break;
    }
}

void PageRecovery::ShowNotice() {
    QWebEngineView* view = QWebEngineView::forPage(page_);
    if (!view)
        return;
    // Built once and then only hidden and shown, so the event filter is installed a single time.
    if (!notice_) {
        notice_ = new QLabel(NoticeText, view);
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setAutoFillBackground(true);
        QFont font = notice_->font();
        font.setPointSize(font.pointSize() * 2);
        notice_->setFont(font);
        view->installEventFilter(this);
    }
    // The label is in no layout: it is sized by hand here, and by eventFilter whenever the view is
    // resized.
    notice_->setGeometry(view->rect());
    notice_->raise();
    notice_->show();
}

void PageRecovery::HideNotice() {
    if (notice_)
        notice_->hide();
}

bool PageRecovery::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && notice_ && watched == notice_->parent())
        notice_->setGeometry(static_cast<QWidget*>(watched)->rect());
    // The resize is only observed; the view still gets its event.
    return QObject::eventFilter(watched, event);
}
