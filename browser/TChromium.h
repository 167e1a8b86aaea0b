#pragma once
#include "browser/TCefBrowser.h"
#include "browser/TCefFrame.h"
#include "recovery/RetrySchedule.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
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
//   signal                                    event            main window's handler
//   BrowserPage::MainFrameLoadingChanged,     OnLoadStart      TMain::Chromium1LoadStart
//     started
//   BrowserPage::SubFrameLoadStarted          OnLoadStart      (sub-frame)
//   BrowserPage::MainFrameLoadingChanged,     OnLoadEnd        TMain::Chromium1LoadEnd
//     ended or failed
//   BrowserPage::SubFrameLoaded               OnLoadEnd        (sub-frame, status 0; from its
//                                                               report, or the engine's word)
//   BrowserPage::MainFrameAddressChanged      OnAddressChange  TMain::Chromium1AddressChange
//   BrowserPage::SubFrameAddressChanged       OnAddressChange  (sub-frame)
//   QApplication::focusChanged, into a view   OnGotFocus       TMain::Chromium1GotFocus
//
// Each event runs under the framework's error handling (HandleExceptions), one at a time. After
// OnLoadEnd for the main frame of the control's own browser comes LoadEnded; after its
// OnLoadStart and OnAddressChange, MainFrameMoved. The page sends its signals once its recovery
// and its own handling have acted on the engine's (BrowserPage), so the control's events depend
// on no one's order of connections.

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
    void HandleAddressChanged(BrowserPage* page, const QUrl& url);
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
