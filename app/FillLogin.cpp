// The login fill waits for the login read, never the window: a fill the page rules want before the
// read has arrived is made when it arrives, and only if the main frame still holds the document
// it was wanted for.

#include "app/FMain.h"
#include "app/LoadedCredentials.h"
#include "base/SecureMemory.h"
#include "portal/PageScripts.h"
#include "ui/Application.h"

// Every navigation of the main frame, a same-document one included, makes a new document as far
// as the fill is concerned.
void TMain::CountMainFrameDocuments() {
    connect(Chromium1, &TChromium::MainFrameMoved, this, [this] { ++mainFrameDocument_; });
}

void TMain::FillLoginWhenLoaded() {
    if (CredentialsLoaded())
        FillLogin();
    else
        fillWantedInDocument_ = mainFrameDocument_;
}

// Runs on the main thread once the read has finished: a read error is shown now, while the
// window is up, by the default error dialog.
void TMain::CredentialsArrived() {
    HandleExceptions(AwaitLoadedCredentials);
    const std::optional<int> wanted = std::exchange(fillWantedInDocument_, std::nullopt);
    if (wanted != mainFrameDocument_)
        return;
    FillLogin();
    // As the load end does after its fill.
    RunInMainFrame(HideSubMenuScript);
}

void TMain::FillLogin() {
    for (const auto& [elementId, value] :
         {std::pair{"UserName", StoredUserName}, std::pair{"Password", StoredPassword}}) {
        if (value.isEmpty())
            continue;
        QString script = FillScript(elementId, value);
        const WipeOnExit wipeScript(script);
        RunInMainFrame(script);
    }
}
