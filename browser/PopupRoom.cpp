#include "browser/PopupRoom.h"

#include "browser/BrowserPage.h"
#include "browser/PopupWindow.h"

#include <QList>
#include <QPointer>
#include <QWebEngineSettings>

namespace {

QList<QPointer<QWebEnginePage>>& Pages() {
    static QList<QPointer<QWebEnginePage>> pages;
    return pages;
}

void Apply(QWebEnginePage* page, bool full) {
    // The engine checks it when the page asks for the window, before the page gets an answer.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !full);
}

} // namespace

bool PopupRoom::Full() {
    return PopupWindow::OpenCount() >= BrowserPage::MaxOpenPopups;
}

void PopupRoom::Watch(QWebEnginePage* page) {
    Pages().removeAll(nullptr);
    Pages().append(page);
    Apply(page, Full());
}

void PopupRoom::Update() {
    const bool full = Full();
    Pages().removeAll(nullptr);
    for (const QPointer<QWebEnginePage>& page : Pages())
        Apply(page, full);
}
