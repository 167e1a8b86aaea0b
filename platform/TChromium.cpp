#include "platform/TChromium.h"

#include "platform/Application.h"
#include "platform/BrowserPage.h"
#include "platform/BrowserRuntime.h"
#include "platform/PageRecovery.h"
#include "platform/ProfileSettings.h"
#include "platform/RuntimeError.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

TCefFrame TCefFrame::MainOf(QWebEnginePage* page) {
    TCefFrame frame;
    frame.page_ = page;
    frame.main_ = true;
    return frame;
}

TCefFrame TCefFrame::SubFrameOf(QWebEnginePage* page, const QString& url) {
    TCefFrame frame;
    frame.page_ = page;
    frame.reportedUrl_ = url;
    return frame;
}

QString TCefFrame::GetUrl() const {
    if (!main_)
        return reportedUrl_;
    return page_ ? BrowserAddress(page_->url()) : QString();
}

void TCefFrame::ExecuteJavaScript(const QString& code, const QString& scriptUrl, int) const {
    if (!main_)
        throw ERuntimeError("Scripts can only be run in the main frame.");
    if (!page_)
        return;
    // Qt takes no script address or first line; the address still names the script in the
    // page's error messages.
    const QString source = scriptUrl.isEmpty() ? code : code + "\n//# sourceURL=" + scriptUrl;
    page_->runJavaScript(source, QWebEngineScript::MainWorld);
}

TChromium::TChromium(QWidget* owner) : QWidget(owner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

TChromium::~TChromium() {
    // The views outlive this control's members (Qt deletes children later), and popups outlive
    // the control itself: their signals must no longer reach it.
    disconnect(qApp, nullptr, this, nullptr);
    for (const QPointer<QWebEngineView>& view : watchedViews_)
        if (view)
            disconnect(view->page(), nullptr, this, nullptr);
}

void TChromium::Loaded() {
    Load(DefaultUrl);
}

void TChromium::Load(const QString& url) {
    if (!view_)
        CreateBrowser();
    qobject_cast<BrowserPage*>(view_->page())->LoadForProgram(QUrl(url));
    emit LoadRequested(url);
}

TCefBrowser TChromium::Browser() const {
    return TCefBrowser(view_ ? view_->page() : nullptr);
}

namespace {
// A load that ended, whether it succeeded or failed; a stopped load has no end of its own.
bool Ended(const QWebEngineLoadingInfo& info) {
    return info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
           info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
}
} // namespace

template <class Handler, class... Args>
void TChromium::Fire(const Handler& handler, const Args&... args) {
    if (handler)
        HandleExceptions([&] { handler(this, args...); });
}

void TChromium::CreateBrowser() {
    if (const QString problem = BrowserRuntimeProblem(); !problem.isEmpty())
        throw ERuntimeError(problem);

    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    ApplyProfileSettings(profile);
    view_ = new QWebEngineView(this);
    auto* page = new BrowserPage(profile, view_);
    view_->setPage(page);
    PageRecovery::Of(page)->SetFallbackPages({StartPageUrl, PaymentPageUrl});
    layout()->addWidget(view_);
    setFocusProxy(view_);
    WatchPage(page);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            emit MainFrameMoved();
        else if (Ended(info))
            emit LoadEnded();
    });
    connect(page, &QWebEnginePage::urlChanged, this, &TChromium::MainFrameMoved);
    WatchFocus();
}

// The page's events, and those of every window it opens, reach the control's handlers with
// that page as the event's browser.
void TChromium::WatchPage(BrowserPage* page) {
    const TCefBrowser browser(page);
    watchedViews_.removeAll(nullptr);
    watchedViews_.append(QWebEngineView::forPage(page));
    connect(page, &QWebEnginePage::loadingChanged, this,
            [=, this](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                    Fire(OnLoadStart, browser, TCefFrame::MainOf(page));
                else if (Ended(info))
                    // Failed loads carry the HTTP status when there was a response, 0 otherwise.
                    Fire(OnLoadEnd, browser, TCefFrame::MainOf(page),
                         info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                             ? info.errorCode()
                             : 0);
            });
    connect(page, &QWebEnginePage::urlChanged, this, [=, this](const QUrl& url) {
        Fire(OnAddressChange, browser, TCefFrame::MainOf(page), BrowserAddress(url));
    });
    connect(page, &BrowserPage::SubFrameLoadStarted, this, [=, this](const QString& url) {
        Fire(OnLoadStart, browser, TCefFrame::SubFrameOf(page, url));
    });
    connect(page, &BrowserPage::SubFrameAddressChanged, this, [=, this](const QString& url) {
        Fire(OnAddressChange, browser, TCefFrame::SubFrameOf(page, url), url);
    });
    // A sub-frame's HTTP status is not known here; 0 says so.
    connect(page, &BrowserPage::SubFrameLoaded, this, [=, this](const QString& url) {
        Fire(OnLoadEnd, browser, TCefFrame::SubFrameOf(page, url), 0);
    });
    connect(page, &BrowserPage::WindowOpened, this, &TChromium::WatchPage);
}

void TChromium::WatchFocus() {
    // The engine's render widget (a view's focus proxy) is made and replaced by the engine, so
    // focus is followed application-wide: a browser gains focus when it moves into its view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto viewOf = [this](QWidget* widget) -> QWebEngineView* {
            for (; widget; widget = widget->parentWidget())
                if (auto* view = qobject_cast<QWebEngineView*>(widget);
                    view && watchedViews_.contains(view))
                    return view;
            return nullptr;
        };
        if (QWebEngineView* view = viewOf(now); view && view != viewOf(old))
            Fire(OnGotFocus, TCefBrowser(view->page()));
    });
}
