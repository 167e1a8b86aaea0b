#pragma once
#include "browser/PageDialogs.h"
#include "browser/SubFrameTracker.h"

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>
#include <optional>

class PageRecovery;
class QWebEngineLoadingInfo;

// The page behind TChromium and its popups, and the browser's policy: window.print() opens the
// print dialog (one at a time), a new window opens as a popup of its own (a handful at a time),
// JavaScript dialogs open in the framework's boxes (with a way out of a loop of them), a refused
// certificate stays refused.
//
// Of the engine's signals that the recovery, the page and the control all act on, the page is the
// one listener: it hands each on in that order, to its recovery, to its own handling (the
// sub-frames' tracker among it), and last as a signal of its own, which the control listens to.
// Whatever else listens to the engine's signals hears them after all three.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent);
    ~BrowserPage() override;

    // Sends the main frame to url for the program itself (the page rules, the start page, the
    // recovery): the page's leave handler cannot hold it there.
    void LoadForProgram(const QUrl& url);

    // Decides whether a navigation of the main frame toward url may go ahead; own: the program
    // started it itself (LoadForProgram, a reload or a move in history it triggered). Unset:
    // every one goes ahead.
    using MainFrameCheck = std::function<bool(const QUrl& url, NavigationType type, bool own)>;
    void CheckMainFrame(MainFrameCheck check) { mainFrameCheck_ = std::move(check); }
    // Whether the main frame's navigation under way toward url (or its redirect there) is the
    // program's own. Known from the program's own calls, never from who the engine says started
    // it.
    bool OwnNavigationTo(const QUrl& url) const;

    // The program's reloads and moves in history are its own navigations.
    void triggerAction(WebAction action, bool checked = false) override;

    // Asks the page whether its window may close, as a browser asks before it closes a tab: a
    // page whose leave handler wants it asks the cashier the leave question first. CloseAgreed
    // follows when the window may close; nothing when the cashier stays.
    void AskToClose();
    // A close AskToClose asked for still waits for the page or the cashier.
    bool CloseAsked() const { return closeAsked_; }
    // The leave question of that close is open over the window.
    bool CloseQuestionOpen() const { return closeQuestionOpen_; }

    // The recovery that brings this page back, made with it.
    PageRecovery* Recovery() const { return recovery_; }

signals:
    // The frames' events for the control, each once the recovery and the page have handled it:
    // the engine's loadingChanged and urlChanged of the main frame, and the sub-frames' events.
    // At a main frame's load end, the sub-frames of its document that did not report their own
    // end first.
    void MainFrameLoadingChanged(const QWebEngineLoadingInfo& info);
    void MainFrameAddressChanged(const QUrl& url);
    void SubFrameLoadStarted(const QString& url);
    void SubFrameAddressChanged(const QString& url);
    void SubFrameLoaded(const QString& url);
    // A window this page opened, with its page.
    void WindowOpened(BrowserPage* page);
    // The page agreed to a close AskToClose asked for.
    void CloseAgreed();

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                          const QString& defaultValue, QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;

private:
    // The page's listeners of the engine's signals (above).
    void OnPrintRequested();
    void OnLoadFinished();
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnRenderProcessTerminated(RenderProcessTerminationStatus status);
    void OnWindowCloseRequested();

    QWidget* Window() const;
    // Tells the cashier that a window the page asked for was not opened.
    void ShowHeldBackNotice();
    bool IsLeaveQuestion(const QString& message) const;

    PageRecovery* recovery_ = nullptr;
    SubFrameTracker subFrames_;
    PageDialogs dialogs_;
    // The main frame's navigation now under way is the program's own.
    bool programNavigation_ = false;
    // The program's own next navigation of the main frame, to this address, not yet begun; and
    // the address of the one under way (empty: the one under way is not the program's).
    std::optional<QUrl> ownNext_;
    QUrl ownUnderWay_;
    MainFrameCheck mainFrameCheck_;
    // A close the window asked for waits for the page's answer; the question of it is open.
    bool closeAsked_ = false;
    bool closeQuestionOpen_ = false;
};
