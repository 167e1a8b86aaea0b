#pragma once
#include "browser/TCefFrame.h"

#include <QPointer>
#include <QWebEnginePage>

// Stand-in for a Chromium browser: one page, the control's own or a popup's.
class TCefBrowser {
public:
    explicit TCefBrowser(QWebEnginePage* page = nullptr) : page_(page) {}
    TCefFrame MainFrame() const { return TCefFrame::MainOf(page_); }
    QWebEnginePage* Page() const { return page_; }
    bool IsSame(const TCefBrowser& other) const { return page_ && page_ == other.page_; }

private:
    QPointer<QWebEnginePage> page_;
};
