#include "app/FMain.h"

#include "app/LoadedCredentials.h"
#include "platform/Application.h"
#include "platform/HeapSettings.h"
#include "portal/PortalAddresses.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWebEngineView>

#include <memory>

TMain::TMain(QWidget* parent) : QMainWindow(parent) {
    LoadLayout();
    HandleExceptions([this] { FormCreate(this); });
    ReleaseStartUpHeapAfterFirstPage();
}

// Start-up is over once the first page after the blank one has loaded, or failed to. Queued,
// so that the page rules' handlers for that load have run first.
void TMain::ReleaseStartUpHeapAfterFirstPage() {
    QWebEngineView* view = Chromium1->View();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        view, &QWebEngineView::loadFinished, this,
        [view, connection](bool) {
            if (view->url().isEmpty() || view->url() == QUrl("about:blank"))
                return;
            QObject::disconnect(*connection);
            ReleaseStartUpHeap();
        },
        Qt::QueuedConnection);
}

void TMain::LoadLayout() {
    setWindowTitle("Kestrava Tahsilat");
    setFont(QFont("Tahoma", 8));
    setBackgroundRole(QPalette::Button);

    Chromium1 = new TChromium(this);
    Chromium1->setObjectName("Chromium1");
    Chromium1->StartPageUrl = PortalRootUrl();
    Chromium1->OnLoadStart = [this](QObject* sender, const TCefBrowser& browser,
                                    const TCefFrame& frame) {
        Chromium1LoadStart(sender, browser, frame);
    };
    Chromium1->OnLoadEnd = [this](QObject* sender, const TCefBrowser& browser,
                                  const TCefFrame& frame, int httpStatusCode) {
        Chromium1LoadEnd(sender, browser, frame, httpStatusCode);
    };
    Chromium1->OnGotFocus = [this](QObject* sender, const TCefBrowser& browser) {
        Chromium1GotFocus(sender, browser);
    };
    Chromium1->OnAddressChange = [this](QObject* sender, const TCefBrowser& browser,
                                        const TCefFrame& frame, const QString& url) {
        Chromium1AddressChange(sender, browser, frame, url);
    };
    setCentralWidget(Chromium1);
    // The browser opens its blank page as soon as it exists, so that the engine starts while the
    // rest of the window is built; no page event is handled before FormCreate has run.
    Chromium1->Loaded();

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    A1 = MainMenu1->addMenu("Ayarlar");
    A1->setObjectName("A1");
    K1 = A1->addAction("Kullanıcı Bilgileri");
    K1->setObjectName("K1");
    connect(K1, &QAction::triggered, this, [this] { HandleExceptions([this] { K1Click(K1); }); });
    H1 = MainMenu1->addAction("Hakkında");
    H1->setObjectName("H1");
    connect(H1, &QAction::triggered, this, [this] { HandleExceptions([this] { H1Click(H1); }); });
    setMenuBar(MainMenu1);

    dxSkinController1.SkinName = "Office2016Colorful";
    dxSkinController1.NativeStyle = false;
    dxSkinController1.Apply();

    // The design size, in effect only once the user restores the window from maximized.
    move(0, 0);
    resize(849, 321 + MainMenu1->sizeHint().height());
    Chromium1->setFocus();
}

void TMain::FormCreate(QObject*) {
    SetApplicationTitle("Kestrava Tahsilat");
    // The saved login is read and unsealed while the engine loads the start page; the page
    // rules take it before they first need it.
    StartLoadingCredentials();
    Chromium1->Load(PortalRootUrl());
}
