#pragma once
#include "recovery/RetrySchedule.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

class BrowserPage;
class QWebEngineLoadingInfo;
class QWebEngineView;

// Stand-in for the Chromium browser control: one browser in a widget, the browsers of the
// windows its pages open, their frames, and the four page events the program listens to.
//
// Where each event comes from, for the control's own browser and for every window opened from
// it (or from those), with that window's page as the event's browser:
//
//   engine signal                                   event            main window's handler
//   QWebEnginePage::loadingChanged, started         OnLoadStart      TMain::Chromium1LoadStart
//   BrowserPage::SubFrameLoadStarted                OnLoadStart      (sub-frame)
//   QWebEnginePage::loadingChanged, ended or failed OnLoadEnd        TMain::Chromium1LoadEnd
//   BrowserPage::SubFrameLoaded                     OnLoadEnd        (sub-frame, status 0; from its
//                                                                     report, or the engine's word)
//   QWebEnginePage::urlChanged                      OnAddressChange  TMain::Chromium1AddressChange
//   BrowserPage::SubFrameAddressChanged             OnAddressChange  (sub-frame)
//   QApplication::focusChanged, into a view         OnGotFocus       TMain::Chromium1GotFocus
//
// Each event runs under the framework's error handling (HandleExceptions), one at a time. After
// OnLoadEnd for the main frame of the control's own browser comes LoadEnded; after its
// OnLoadStart and OnAddressChange, MainFrameMoved.
//
// Every listener of a page's signals, in the order Qt calls them (the order they were connected
// in), for the control's own page and for each popup's:
//
//   QWebEnginePage::loadStarted              none (Qt sends it just before the loadingChanged of
//                                            the same start)
//   QWebEnginePage::loadFinished (Qt sends it just before the loadingChanged of the same end)
//     1. BrowserPage::OnLoadFinished         the page's dialogs may open again
//   QWebEnginePage::loadingChanged
//     1. PageRecovery::OnLoadingChanged      the retries, their notices, the engine's error page
//     2. BrowserPage::OnLoadingChanged       at an end: sub-frames not reported end first
//                                            (SubFrameLoaded, below)
//     3. TChromium::HandleLoadingChanged     OnLoadStart or OnLoadEnd; then, for the control's
//                                            own page, MainFrameMoved or LoadEnded
//     4. LoadingSign                         the line, cursor and text while it loads
//     5. PageZoom                            the program's zoom level again, at each load
//     6. OriginBar's SiteFollower            a page whose certificate was refused (connected
//                                            by TMain::WatchSites, or for a popup FollowPopup)
//   QWebEnginePage::urlChanged
//     1. TChromium::HandleUrlChanged         OnAddressChange; then, for the control's own page,
//                                            MainFrameMoved
//     2. OriginBar's SiteFollower            the site shown, the bar and the popup's title (as
//                                            above)
//   QWebEnginePage::renderProcessTerminated
//     1. PageRecovery::OnRenderProcessTerminated   the reload on the backoff, or the form's notice
//     2. BrowserPage::OnRenderProcessTerminated    the page's boxes closed, sub-frames forgotten
//   QWebEnginePage::certificateError         OriginBar's SiteFollower: parts of the page refused
//   QWebEnginePage::printRequested           BrowserPage::OnPrintRequested
//   QWebEnginePage::windowCloseRequested
//     1. BrowserPage::OnWindowCloseRequested the page agreed to a close its window asked for:
//                                            CloseAgreed (TMain closes the main window)
//     2. PopupWindow                         the popup closes (a popup's page only)
//   QWebEnginePage::geometryChangeRequested  PopupWindow (a popup's page only)
//   QWebEnginePage::newWindowRequested       none: BrowserPage::createWindow opens every window
//                                            and then sends BrowserPage::WindowOpened
//   BrowserPage::WindowOpened
//     1. TChromium::WatchPage                the popup's page is watched as its opener is
//     2. FollowPopup (app/SiteRules.cpp)     the popup's OriginBar, and the same for its popups
//   BrowserPage::SubFrameLoadStarted, SubFrameAddressChanged, SubFrameLoaded
//     1. TChromium::HandleSubFrameLoadStarted, HandleSubFrameAddressChanged,
//        HandleSubFrameLoaded                OnLoadStart, OnAddressChange, OnLoadEnd (status 0)
//   QApplication::focusChanged               TChromium::HandleFocusChanged: OnGotFocus
//   TChromium::MainFrameMoved                TMain::CountMainFrameDocuments (the login fill's
//                                            document)
//   TChromium::LoadEnded                     TMain::ReleaseStartUpHeapAfterFirstPage (queued,
//                                            once: after every listener of that load)
// The view forwards some of its page's signals as its own (connected by setPage, after the
// page's constructor); nothing here listens to those. Of the view's own signals, one is heard:
//
//   QWidget::customContextMenuRequested      PageContextMenu: the program's menu, in place of
//                                            the engine's (the control's view and each popup's)
//
// The order is the order of making: a page's constructor makes its PageRecovery before it
// connects its own listeners, and no one else can connect before the page exists; the control
// watches its page as it makes it (in Loaded(), before TMain::WatchSites), and a popup's page
// before the main window's WindowOpened listener follows its site. A popup's LoadingSign and
// PageZoom are made with the popup, before the control watches its page (4 and 5 before 3).
// MainFrameMoved and LoadEnded are sent by the control's own listener right after the event's
// handler, not by a connection of their own: their listeners hear of a load after the main window's
// handler for it.

class TCefFrame {
public:
    static TCefFrame MainOf(QWebEnginePage* page);
    static TCefFrame SubFrameOf(QWebEnginePage* page, const QString& url);

    // The frame's current address, in the form the browser reports (host in lower case,
    // fully percent-encoded). For a sub-frame, the address it reported with its event.
    QString GetUrl() const;
    bool IsMain() const { return main_; }

    // Runs code in the frame's current document, in the page's own script world; nothing comes
    // back and a script error stays in the page. The engine can only address the main frame.
    void ExecuteJavaScript(const QString& code, const QString& scriptUrl, int startLine) const;

private:
    QPointer<QWebEnginePage> page_;
    bool main_ = false;
    QString reportedUrl_;
};

class TCefBrowser {
public:
    explicit TCefBrowser(QWebEnginePage* page = nullptr) : page_(page) {}
    TCefFrame MainFrame() const { return TCefFrame::MainOf(page_); }
    QWebEnginePage* Page() const { return page_; }
    bool IsSame(const TCefBrowser& other) const { return page_ && page_ == other.page_; }

private:
    QPointer<QWebEnginePage> page_;
};

class TChromium : public QWidget {
    Q_OBJECT
public:
    using TOnLoadStart =
        std::function<void(QObject* sender, const TCefBrowser& browser, const TCefFrame& frame)>;
    using TOnLoadEnd = std::function<void(QObject* sender, const TCefBrowser& browser,
                                          const TCefFrame& frame, int httpStatusCode)>;
    using TOnGotFocus = std::function<void(QObject* sender, const TCefBrowser& browser)>;
    using TOnAddressChange = std::function<void(QObject* sender, const TCefBrowser& browser,
                                                const TCefFrame& frame, const QString& url)>;

    explicit TChromium(QWidget* owner);
    ~TChromium() override;

    QString DefaultUrl = "about:blank";
    // Where the control's own page goes when it must not be loaded again (PageRecovery), as the
    // program tells; set before Loaded(). A popup's page has none.
    FallbackPages RecoveryFallbacks;
    TOnLoadStart OnLoadStart;
    TOnLoadEnd OnLoadEnd;
    TOnGotFocus OnGotFocus;
    TOnAddressChange OnAddressChange;

    // Called once the owner's layout is complete: navigates to DefaultUrl, which creates the
    // browser (and loads the browser runtime).
    void Loaded();

    // Makes sure the browser exists, then sends its main frame to url. Raises ERuntimeError
    // when the browser runtime cannot be loaded.
    void Load(const QString& url);

    // The control's current browser; empty until the first navigation.
    TCefBrowser Browser() const;

    QWebEngineView* View() const { return view_; }

signals:
    // Load sent the control's browser to url; the engine starts on it later, and a newer Load
    // may replace it before it has begun.
    void LoadRequested(const QString& url);
    // The main frame of the control's own browser finished loading, or failed to; sent after
    // OnLoadEnd has run.
    void LoadEnded();
    // The main frame of the control's own browser began a load or changed its address, a
    // same-document change included: whatever it held before is gone.
    void MainFrameMoved();

private:
    void CreateBrowser();
    void WatchPage(BrowserPage* page);
    void WatchFocus();

    // The control's listeners (the map above); page is the one that sent the signal.
    void HandleLoadingChanged(BrowserPage* page, const QWebEngineLoadingInfo& info);
    void HandleUrlChanged(BrowserPage* page, const QUrl& url);
    void HandleSubFrameLoadStarted(BrowserPage* page, const QString& url);
    void HandleSubFrameAddressChanged(BrowserPage* page, const QString& url);
    void HandleSubFrameLoaded(BrowserPage* page, const QString& url);
    void HandleFocusChanged(QWidget* old, QWidget* now);

    bool IsOwnPage(const QWebEnginePage* page) const;
    // The watched view that widget is, or is inside; nullptr.
    QWebEngineView* WatchedViewOf(QWidget* widget) const;

    // Runs an event's handler, if one is set, the way the framework runs event handlers.
    template <class Handler, class... Args> void Fire(const Handler& handler, const Args&... args);

    QWebEngineView* view_ = nullptr;
    // The views of the control's own browser and of the windows opened from it.
    QList<QPointer<QWebEngineView>> watchedViews_;
};
