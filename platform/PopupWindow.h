#pragma once
#include <QWidget>

class BrowserPage;
class QWebEngineProfile;
class QWebEngineView;

// A window the portal opens (window.open, target="_blank"): a 3-D Secure step or a receipt. It
// shares the opener's session, keeps window.opener, and closes when its page closes itself. Its
// title is the program's, not the page's: the window that follows its site names it.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    explicit PopupWindow(QWebEngineProfile* profile);
    ~PopupWindow() override;
    BrowserPage* Page() const { return page_; }

    // How many popups are open, across the program.
    static int OpenCount();

private:
    QWebEngineView* view_;
    BrowserPage* page_;
};
