/*
 * Frames are small values from two factories: a main frame asks its page for the address each
 * time, a sub-frame keeps the one it was given.
 */
#include "browser/TCefFrame.h"

#include "base/RuntimeError.h"
#include "browser/BrowserAddress.h"

#include <QWebEngineScript>

TCefFrame TCefFrame::MainOf(QWebEnginePage* page) {
    TCefFrame frame;
    frame.page_ = page;
    frame.main_ = true;
    return frame;
}

TCefFrame TCefFrame::SubFrameOf(QWebEnginePage* page, const QString& url) {
    TCefFrame frame;
    frame.page_ = page;
    frame.reportedUrl_ = url;
    return frame;
}

QString TCefFrame::GetUrl() const {
    if (!main_)
        return reportedUrl_;
    // The pointer turns null once the page is deleted; the address is then empty.
    return page_ ? BrowserAddress(page_->url()) : QString();
}

void TCefFrame::ExecuteJavaScript(const QString& code, const QString& scriptUrl, int) const {
    // Tested before the page, so a sub-frame throws even after its page is gone.
    if (!main_)
        throw ERuntimeError("Scripts can only be run in the main frame.");
    if (!page_)
        return;
    // Qt takes no script address or first line; the address still names the script in the
    // page's error messages.
    const QString source = scriptUrl.isEmpty() ? code : code + "\n//# sourceURL=" + scriptUrl;
    page_->runJavaScript(source, QWebEngineScript::MainWorld);
}
