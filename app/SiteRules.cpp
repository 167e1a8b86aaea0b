// The main window's answers to pages of other sites: every window names the site it shows when
// that is not the portal (the main window with the way back to the portal, each popup in its
// title as well), and no other site sends the main window off the portal.

#include "app/CashierTexts.h"
#include "app/FMain.h"
#include "browser/BrowserPage.h"
#include "browser/NavigationGuard.h"
#include "browser/OriginBar.h"
#include "portal/MainWindowFollows.h"
#include "portal/PortalAddresses.h"
#include "portal/WayBackToPortal.h"

#include <QWebEngineView>
#include <functional>

namespace {

void WatchPopupsOf(BrowserPage* opener);

// A popup names its site as the main window does, and so do the popups it opens.
void FollowPopup(BrowserPage* opener, BrowserPage* popup) {
    OriginBar::Options options;
    options.isOwnSite = IsPortalAddress;
    options.titleNamesSite = true;
    options.creatorSite = OriginBar::SiteOf(opener);
    OriginBar::Follow(QWebEngineView::forPage(popup), options);
    WatchPopupsOf(popup);
}

// Before or after the control watches the popup's page: both are done before that page has an
// event to tell.
void WatchPopupsOf(BrowserPage* opener) {
    QObject::connect(opener, &BrowserPage::WindowOpened, opener,
                     std::bind_front(&FollowPopup, opener));
}

} // namespace

void TMain::WatchSites() {
    auto* page = qobject_cast<BrowserPage*>(Chromium1->Browser().Page());
    // The guard and the site's follower, as every listener of the engine's signals but the
    // page's own, hear each event after the control; the page rules read nothing of theirs.
    //
    // A page with no address of the web (a blank page, a blob) that the main window ends up on,
    // or reloads, gives way to the portal.
    NavigationGuard::Guard(page, MainWindowFollows, [this, page] {
        Chromium1->Load(WayBackToPortal(OriginBar::LastOwnAddressOf(page)));
    });

    OriginBar::Options options;
    options.isOwnSite = IsPortalAddress;
    options.wayBack = [this](const QUrl& lastPortalAddress) {
        const QString url = WayBackToPortal(lastPortalAddress);
        const QString text = url == PaymentPageUrl() ? app::CashierTexts::BackToPaymentPage
                                                     : app::CashierTexts::BackToLoginPage;
        return OriginBar::WayBack{text, [this, url] { Chromium1->Load(url); }};
    };
    OriginBar::Follow(Chromium1->View(), options);
    WatchPopupsOf(page);
}
