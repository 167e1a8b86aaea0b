#pragma once
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

// Stand-in for a frame of the Chromium browser: a page's main frame, or one of its sub-frames as
// its event named it.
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
