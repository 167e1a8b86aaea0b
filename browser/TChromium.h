#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

class BrowserPage;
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
    // Where the page goes when the render process dies again soon after a reload, or when a
    // form's page fails before login; set before Loaded().
    QString StartPageUrl = "about:blank";
    // Where a form's page that failed goes after login; set before Loaded().
    QString PaymentPageUrl = "about:blank";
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

    // Runs an event's handler, if one is set, the way the framework runs event handlers.
    template <class Handler, class... Args> void Fire(const Handler& handler, const Args&... args);

    QWebEngineView* view_ = nullptr;
    // The views of the control's own browser and of the windows opened from it.
    QList<QPointer<QWebEngineView>> watchedViews_;
};
