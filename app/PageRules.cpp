// The main window's answers to the browser's page events: they fill the saved login into the
// portal's start page, keep the browser off the pages a cashier must not stay on, and keep the
// portal's sub-menu hidden.

#include "app/FMain.h"
#include "app/LoadedCredentials.h"
#include "base/SecureMemory.h"
#include "portal/LoginFill.h"
#include "portal/PageScripts.h"
#include "portal/PortalAddresses.h"
#include "portal/RedirectRules.h"

// Every script goes to the main frame of this window's browser, whichever browser or frame the
// event named.
void TMain::RunInMainFrame(const QString& code) {
    Chromium1->Browser().MainFrame().ExecuteJavaScript(code, "", 0);
}

void TMain::Chromium1LoadStart(QObject*, const TCefBrowser&, const TCefFrame&) {
    RunInMainFrame(HideSubMenuScript);
}

void TMain::Chromium1LoadEnd(QObject*, const TCefBrowser& browser, const TCefFrame& frame,
                             int httpStatusCode) {
    // Every matching rule navigates, for any frame and any status, in any window; but not a
    // frame of the payment page itself back to it.
    const bool isSubFrameOfThisPage = !frame.IsMain() && browser.IsSame(Chromium1->Browser());
    if (!RedirectChangesNothing(isSubFrameOfThisPage, Chromium1->Browser().MainFrame().GetUrl()))
        for ([[maybe_unused]] int rule : MatchingRedirectRules(frame.GetUrl()))
            Chromium1->Load(PaymentPageUrl());

    if (ShouldFillLogin(httpStatusCode, frame.IsMain(), frame.GetUrl()))
        FillLoginWhenLoaded();
    RunInMainFrame(HideSubMenuScript);
}

void TMain::Chromium1GotFocus(QObject*, const TCefBrowser&) {
    RunInMainFrame(HideSubMenuScript);
}

void TMain::Chromium1AddressChange(QObject*, const TCefBrowser&, const TCefFrame&, const QString&) {
    RunInMainFrame(HideSubMenuScript);
}
