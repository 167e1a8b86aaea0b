#include "platform/TChromium.h"

#include "platform/Application.h"
#include "platform/BrowserPage.h"
#include "platform/BrowserRuntime.h"
#include "platform/PageRecovery.h"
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

TChromium::~TChromium() = default;

void TChromium::Loaded() {
    Load(DefaultUrl);
}

void TChromium::Load(const QString& url) {
    if (!view_)
        CreateBrowser();
    view_->page()->load(QUrl(url));
}

TCefBrowser TChromium::Browser() const {
    return TCefBrowser(view_ ? view_->page() : nullptr);
}

void TChromium::CreateBrowser() {
    if (const QString problem = BrowserRuntimeProblem(); !problem.isEmpty())
        throw ERuntimeError(problem);

    view_ = new QWebEngineView(this);
    auto* page = new BrowserPage(QWebEngineProfile::defaultProfile(), view_);
    view_->setPage(page);
    PageRecovery::Of(page)->SetFallbackPages({StartPageUrl, PaymentPageUrl});
    layout()->addWidget(view_);
    setFocusProxy(view_);

    // Each event reaches its handler through the framework's error handling, one at a time.
    const auto browser = [page] { return TCefBrowser(page); };
    connect(
        page, &QWebEnginePage::loadingChanged, this, [=, this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                if (OnLoadStart)
                    HandleExceptions(
                        [&] { OnLoadStart(this, browser(), TCefFrame::MainOf(page)); });
            } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                       info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                // Failed loads carry the HTTP status when there was a response, 0 otherwise.
                const int status = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                                       ? info.errorCode()
                                       : 0;
                if (OnLoadEnd)
                    HandleExceptions(
                        [&] { OnLoadEnd(this, browser(), TCefFrame::MainOf(page), status); });
            }
        });
    connect(page, &QWebEnginePage::urlChanged, this, [=, this](const QUrl& url) {
        if (OnAddressChange)
            HandleExceptions([&] {
                OnAddressChange(this, browser(), TCefFrame::MainOf(page), BrowserAddress(url));
            });
    });
    connect(page, &BrowserPage::subFrameLoadStarted, this, [=, this](const QString& url) {
        if (OnLoadStart)
            HandleExceptions(
                [&] { OnLoadStart(this, browser(), TCefFrame::SubFrameOf(page, url)); });
    });
    connect(page, &BrowserPage::subFrameAddressChanged, this, [=, this](const QString& url) {
        if (OnAddressChange)
            HandleExceptions(
                [&] { OnAddressChange(this, browser(), TCefFrame::SubFrameOf(page, url), url); });
    });
    // A sub-frame's HTTP status is not known here; 0 says so.
    connect(page, &BrowserPage::subFrameLoaded, this, [=, this](const QString& url) {
        if (OnLoadEnd)
            HandleExceptions(
                [&] { OnLoadEnd(this, browser(), TCefFrame::SubFrameOf(page, url), 0); });
    });
    WatchFocus();
}

void TChromium::WatchFocus() {
    // The engine's render widget (the view's focus proxy) is made and replaced by the engine,
    // so focus is followed application-wide: the browser gains focus when it moves into the view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inView = [this](QWidget* w) {
            return w && (w == view_ || view_->isAncestorOf(w));
        };
        if (inView(now) && !inView(old) && OnGotFocus)
            HandleExceptions([&] { OnGotFocus(this, Browser()); });
    });
}
