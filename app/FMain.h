#pragma once
#include "browser/TChromium.h"
#include "ui/TdxSkinController.h"

#include <QMainWindow>
#include <exception>
#include <optional>

class BrowserPage;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;

// The program's only window: the portal in a browser filling the client area, and a menu with
// the login settings and the About box.
class TMain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window's components, lets the browser open its blank page, then calls
    // FormCreate. Raises ERuntimeError when the browser runtime cannot be loaded.
    explicit TMain(QWidget* parent = nullptr);

    TChromium* Chromium1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* A1 = nullptr;
    QAction* K1 = nullptr;
    TdxSkinController dxSkinController1;
    QAction* H1 = nullptr;

    void FormCreate(QObject* Sender);

    // Menu commands.
    void K1Click(QObject* Sender);
    void H1Click(QObject* Sender);

    // Page rules, driven by the browser's events.
    void Chromium1LoadStart(QObject* Sender, const TCefBrowser& browser, const TCefFrame& frame);
    void Chromium1LoadEnd(QObject* Sender, const TCefBrowser& browser, const TCefFrame& frame,
                          int httpStatusCode);
    void Chromium1GotFocus(QObject* Sender, const TCefBrowser& browser);
    void Chromium1AddressChange(QObject* Sender, const TCefBrowser& browser, const TCefFrame& frame,
                                const QString& url);

protected:
    // The page may ask to stay: the window closes once it agrees (app/FMain.cpp).
    void closeEvent(QCloseEvent* event) override;

private:
    BrowserPage* Page() const;
    bool closeAgreed_ = false;

    // The login save, off the main thread (app/MenuCommands.cpp).
    void SaveCredentials(const QString& userName, QString&& password);
    void CredentialsSaved(std::exception_ptr error);
    QLabel* saveNotice_ = nullptr;

    // The saved login's fill (app/FillLogin.cpp).
    void CountMainFrameDocuments();
    void FillLoginWhenLoaded();
    void CredentialsArrived();
    void FillLogin();
    int mainFrameDocument_ = 0;
    std::optional<int> fillWantedInDocument_;

    // Which sites the windows show and who may move the main window (app/SiteRules.cpp).
    void WatchSites();

    void LoadLayout();
    void UseMenuKeys();
    void OpenMenuItem(QAction* item);
    void ReleaseStartUpHeapAfterFirstPage();
    void RunInMainFrame(const QString& code);
};
