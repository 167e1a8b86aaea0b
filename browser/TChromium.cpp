#include "browser/TChromium.h"

#include "base/RuntimeError.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserRuntime.h"
#include "browser/CashierTexts.h"
#include "browser/LoadHasEnded.h"
#include "browser/LoadingSign.h"
#include "browser/PageContextMenu.h"
#include "browser/PageRecovery.h"
#include "browser/PageZoom.h"
#include "browser/ProfileSettings.h"
#include "ui/Application.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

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
    PageContextMenu::Use(view_);
    page->Recovery()->SetFallbackPages(RecoveryFallbacks);
    layout()->addWidget(view_);
    setFocusProxy(view_);
    WatchPage(page);
    WatchFocus();
    // They hear the page's loads after the control, and act on the view only, which the events'
    // handlers never read.
    LoadingSign::Use(view_, browser::CashierTexts::PortalLoading);
    PageZoom::Use(view_);
}

// The page's events, and those of every window it opens, reach the control's handlers with
// that page as the event's browser.
void TChromium::WatchPage(BrowserPage* page) {
    watchedViews_.removeAll(nullptr);
    watchedViews_.append(QWebEngineView::forPage(page));
    connect(page, &BrowserPage::MainFrameLoadingChanged, this,
            std::bind_front(&TChromium::HandleLoadingChanged, this, page));
    connect(page, &BrowserPage::MainFrameAddressChanged, this,
            std::bind_front(&TChromium::HandleAddressChanged, this, page));
    connect(page, &BrowserPage::SubFrameLoadStarted, this,
            std::bind_front(&TChromium::HandleSubFrameLoadStarted, this, page));
    connect(page, &BrowserPage::SubFrameAddressChanged, this,
            std::bind_front(&TChromium::HandleSubFrameAddressChanged, this, page));
    connect(page, &BrowserPage::SubFrameLoaded, this,
            std::bind_front(&TChromium::HandleSubFrameLoaded, this, page));
    connect(page, &BrowserPage::WindowOpened, this, &TChromium::WatchPage);
}

bool TChromium::IsOwnPage(const QWebEnginePage* page) const {
    return view_ && page == view_->page();
}

void TChromium::HandleLoadingChanged(BrowserPage* page, const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        Fire(OnLoadStart, TCefBrowser(page), TCefFrame::MainOf(page));
        if (IsOwnPage(page))
            emit MainFrameMoved();
    } else if (LoadHasEnded(info)) {
        // Failed loads carry the HTTP status when there was a response, 0 otherwise.
        Fire(OnLoadEnd, TCefBrowser(page), TCefFrame::MainOf(page),
             info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode()
                                                                               : 0);
        if (IsOwnPage(page))
            emit LoadEnded();
    }
}

void TChromium::HandleAddressChanged(BrowserPage* page, const QUrl& url) {
    Fire(OnAddressChange, TCefBrowser(page), TCefFrame::MainOf(page), BrowserAddress(url));
    if (IsOwnPage(page))
        emit MainFrameMoved();
}

void TChromium::HandleSubFrameLoadStarted(BrowserPage* page, const QString& url) {
    Fire(OnLoadStart, TCefBrowser(page), TCefFrame::SubFrameOf(page, url));
}

void TChromium::HandleSubFrameAddressChanged(BrowserPage* page, const QString& url) {
    Fire(OnAddressChange, TCefBrowser(page), TCefFrame::SubFrameOf(page, url), url);
}

// A sub-frame's HTTP status is not known here; 0 says so.
void TChromium::HandleSubFrameLoaded(BrowserPage* page, const QString& url) {
    Fire(OnLoadEnd, TCefBrowser(page), TCefFrame::SubFrameOf(page, url), 0);
}

void TChromium::WatchFocus() {
    // The engine's render widget (a view's focus proxy) is made and replaced by the engine, so
    // focus is followed application-wide.
    connect(qApp, &QApplication::focusChanged, this, &TChromium::HandleFocusChanged);
}

QWebEngineView* TChromium::WatchedViewOf(QWidget* widget) const {
    for (; widget; widget = widget->parentWidget())
        if (auto* view = qobject_cast<QWebEngineView*>(widget);
            view && watchedViews_.contains(view))
            return view;
    return nullptr;
}

// A browser gains focus when it moves into its view.
void TChromium::HandleFocusChanged(QWidget* old, QWidget* now) {
    if (QWebEngineView* view = WatchedViewOf(now); view && view != WatchedViewOf(old))
        Fire(OnGotFocus, TCefBrowser(view->page()));
}
