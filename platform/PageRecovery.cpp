#include "platform/PageRecovery.h"

#include "platform/BrowserPage.h"

#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <utility>

namespace {

const QString NoticeText = "Sayfa yeniden yükleniyor…";

QString Address(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

qint64 Now() {
    return QDateTime::currentMSecsSinceEpoch();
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

PageRecovery::PageRecovery(QWebEnginePage* page) : QObject(page), page_(page) {
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % early, sooner than the schedule allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PageRecovery::RunRetry);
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

void PageRecovery::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        // Someone else navigated (the cashier, the page, the page rules): that load decides.
        if (!info.isErrorPage())
            timer_.stop();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        HideNotice();
        schedule_.OnLoadSucceeded(Address(info.url()));
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        HideNotice();
        Plan(schedule_.OnLoadFailed(Address(info.url()), info.errorCode()));
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}

void PageRecovery::OnRenderProcessTerminated(
    QWebEnginePage::RenderProcessTerminationStatus status) {
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    ShowNotice();
    Plan(schedule_.OnRendererDied(Now(), Address(page_->url())));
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
    schedule_.OnRetryStarted(Now());
    Navigate(retryUrl_);
}

void PageRecovery::Navigate(const QString& url) {
    // A plain navigation: nothing the page once sent goes out again.
    ownNavigation_ = true;
    qobject_cast<BrowserPage*>(page_)->LoadForProgram(QUrl(url));
}

void PageRecovery::ShowNotice() {
    QWebEngineView* view = QWebEngineView::forPage(page_);
    if (!view)
        return;
    if (!notice_) {
        notice_ = new QLabel(NoticeText, view);
        notice_->setAlignment(Qt::AlignCenter);
        notice_->setAutoFillBackground(true);
        QFont font = notice_->font();
        font.setPointSize(font.pointSize() * 2);
        notice_->setFont(font);
        view->installEventFilter(this);
    }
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
    return QObject::eventFilter(watched, event);
}
