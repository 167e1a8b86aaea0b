#include "app/FMain.h"

#include "app/AboutText.h"
#include "app/CashierTexts.h"
#include "app/LoadedCredentials.h"
#include "browser/BrowserPage.h"
#include "browser/PageRecovery.h"
#include "portal/BeforeLogin.h"
#include "portal/PortalAddresses.h"
#include "shell/HeapSettings.h"
#include "shell/ProgramClose.h"
#include "ui/Application.h"
#include "ui/KeyboardRules.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>

using namespace app;

namespace {

// By then the first page's first frames after its load have been drawn, with time to spare on a
// slow desktop.
constexpr std::chrono::milliseconds FirstFramesTime{1000};

// Where the portal's page goes when it must not be loaded again: one that keeps dying to the
// start page, which is also the way on from a refused certificate; a form's page to the start
// page before login, to the payment page after it.
FallbackPages PortalFallbacks() {
    const FallbackPage start{PortalRootUrl(), CashierTexts::BackToStartPage};
    return {start, [start](const QString& lastLoaded) {
                return IsBeforeLogin(lastLoaded)
                           ? start
                           : FallbackPage{PaymentPageUrl(), CashierTexts::OpenPaymentPage};
            }};
}

} // namespace

TMain::TMain(QWidget* parent) : QMainWindow(parent) {
    LoadLayout();
    // The page's own question about this very close is no box that holds the program open.
    EndProgramWhenClosed(this, [this] { return Page() && Page()->CloseQuestionOpen(); });
    if (BrowserPage* page = Page())
        connect(page, &BrowserPage::CloseAgreed, this, [this] {
            closeAgreed_ = true;
            close();
        });
    CountMainFrameDocuments();
    HandleExceptions([this] { FormCreate(this); });
    ReleaseStartUpHeapAfterFirstPage();
}

// Start-up is over once the first page has loaded, or failed to: the blank page never finishes
// on its own, since FormCreate's navigation replaces it at once. Queued, so that the page rules'
// handlers for that load have run first. Drawing the page's first frames after its load frees
// some MiB more in the heap, below blocks that stay, so the heap is handed back once more when
// those frames are done.
void TMain::ReleaseStartUpHeapAfterFirstPage() {
    connect(
        Chromium1, &TChromium::LoadEnded, this,
        [] {
            ReleaseStartUpHeap();
            QTimer::singleShot(FirstFramesTime, &ReleaseStartUpHeap);
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

BrowserPage* TMain::Page() const {
    return qobject_cast<BrowserPage*>(Chromium1->Browser().Page());
}

// The cashier's close (the window system's) asks the page first, as a browser asks before it
// closes a tab: a page with a leave handler that the cashier has used asks the leave question,
// and the window stays when the cashier says so. A close while the page has not answered, and no
// question is open, goes at once: a page that never answers cannot hold the program open. The
// window's own close comes only once the page has agreed; every other close is the cashier's,
// whether it arrives spontaneous (X11) or as a close of the window (Wayland's compositor).
void TMain::closeEvent(QCloseEvent* event) {
    BrowserPage* page = Page();
    if (closeAgreed_ || !page || page->CloseAsked()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    page->AskToClose();
}

void TMain::LoadLayout() {
    setWindowTitle(CashierTexts::Title);
    setFont(QFont("Tahoma", 8));
    setBackgroundRole(QPalette::Button);

    // The recovery's notices name whom to call, in every window.
    PageRecovery::SetSupplierContact(SupplierContact());
    Chromium1 = new TChromium(this);
    Chromium1->setObjectName("Chromium1");
    Chromium1->RecoveryFallbacks = PortalFallbacks();
    Chromium1->OnLoadStart = std::bind_front(&TMain::Chromium1LoadStart, this);
    Chromium1->OnLoadEnd = std::bind_front(&TMain::Chromium1LoadEnd, this);
    Chromium1->OnGotFocus = std::bind_front(&TMain::Chromium1GotFocus, this);
    Chromium1->OnAddressChange = std::bind_front(&TMain::Chromium1AddressChange, this);
    setCentralWidget(Chromium1);
    // The browser opens its blank page as soon as it exists, so that the engine starts while the
    // rest of the window is built; no page event is handled before FormCreate has run.
    Chromium1->Loaded();
    WatchSites();

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    A1 = MainMenu1->addMenu(CashierTexts::SettingsMenu);
    A1->setObjectName("A1");
    K1 = A1->addAction(CashierTexts::UserDetailsCommand);
    K1->setObjectName("K1");
    connect(K1, &QAction::triggered, this, [this] { HandleExceptions([this] { K1Click(K1); }); });
    H1 = MainMenu1->addAction(CashierTexts::AboutCommand);
    H1->setObjectName("H1");
    connect(H1, &QAction::triggered, this, [this] { HandleExceptions([this] { H1Click(H1); }); });
    // Said while a login is being saved, in the bar's free corner, where it moves nothing.
    saveNotice_ = new QLabel(CashierTexts::SavingNotice, MainMenu1);
    saveNotice_->setObjectName("SaveNotice");
    saveNotice_->setStyleSheet("color: #ffffff; padding: 4px 10px;");
    saveNotice_->hide();
    MainMenu1->setCornerWidget(saveNotice_);
    setMenuBar(MainMenu1);
    UseMenuKeys();

    // F5 reloads the page by hand, also while its render process is dead.
    auto* reload = new QAction(this);
    reload->setShortcut(Qt::Key_F5);
    connect(reload, &QAction::triggered, this,
            [this] { Chromium1->Browser().Page()->triggerAction(QWebEnginePage::Reload); });
    addAction(reload);

    dxSkinController1.SkinName = "Office2016Colorful";
    dxSkinController1.NativeStyle = false;
    dxSkinController1.Apply();
    KeyboardRules::Install();

    // The design size, in effect only once the user restores the window from maximized.
    move(0, 0);
    resize(849, 321 + MainMenu1->sizeHint().height());
    Chromium1->setFocus();
}

// The captions carry no mnemonic, so the menu's keys are shortcuts of the window: F10 opens the
// first menu, as in the desktop's other programs, and Alt with an item's first letter opens its
// menu or runs it. Only Alt: AltGr, which types the Turkish keyboard's @, is another key.
void TMain::UseMenuKeys() {
    const struct {
        QKeySequence key;
        QAction* item;
    } menuKeys[] = {
        {Qt::Key_F10, A1->menuAction()},
        {Qt::ALT | Qt::Key_A, A1->menuAction()},
        {Qt::ALT | Qt::Key_H, H1},
    };
    for (const auto& [key, item] : menuKeys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, item = item] { OpenMenuItem(item); });
    }
}

// A menu opens with its first item highlighted, so that Enter runs it; an item without a menu
// runs at once.
void TMain::OpenMenuItem(QAction* item) {
    if (!item->isEnabled())
        return;
    QMenu* menu = item->menu();
    if (!menu) {
        item->trigger();
        return;
    }
    MainMenu1->setActiveAction(item);
    const QList<QAction*> items = menu->actions();
    const auto first = std::find_if(items.begin(), items.end(), [](const QAction* action) {
        return action->isEnabled() && !action->isSeparator();
    });
    if (first != items.end())
        menu->setActiveAction(*first);
}

void TMain::FormCreate(QObject*) {
    SetApplicationTitle(CashierTexts::Title);
    // The saved login is read and unsealed while the engine loads the start page; a fill the
    // page rules want before it has arrived is made when it arrives.
    StartLoadingCredentials([window = QPointer<TMain>(this)] {
        if (window)
            window->CredentialsArrived();
    });
    Chromium1->Load(PortalRootUrl());
}
