#pragma once
#include "platform/PageDialogs.h"

#include <QString>
#include <QWebEnginePage>

// The page behind TChromium and its popups, and the browser's policy: window.print() opens the
// print dialog (one at a time), a new window opens as a popup of its own (a handful at a time),
// JavaScript dialogs open in the framework's boxes (with a way out of a loop of them), a refused
// certificate stays refused.
//
// Qt 6.4 reports loads of the main frame only; sub-frames are seen
// through the engine's navigation requests (a load starts) and through a script in an isolated
// world that runs in every sub-frame and reports its address and its load event on the console.
// The page's own scripts can write to the console too, so a report can only ever stand for a
// sub-frame's event, never for the main frame's.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    BrowserPage(QWebEngineProfile* profile, QObject* parent);

    // The windows the portal may have open at once; requests past them are dropped (with a
    // notice, and window.open() returns null), so that a page opening windows in a loop cannot
    // exhaust the machine.
    static constexpr int MaxOpenPopups = 5;

signals:
    // A window this page opened, with its page.
    void WindowOpened(BrowserPage* page);
    void SubFrameLoadStarted(const QString& url);
    void SubFrameAddressChanged(const QString& url);
    void SubFrameLoaded(const QString& url);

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
    QWidget* Window() const;
    // Tells the cashier that a window the page asked for was not opened.
    void ShowHeldBackNotice();

    QString reportTag_;
    PageDialogs dialogs_;
};

// The address as the browser reports it: host in lower case, fully percent-encoded.
QString BrowserAddress(const QUrl& url);
