#pragma once
#include <QWidget>

class BrowserPage;
class QCloseEvent;
class QWebEngineProfile;
class QWebEngineView;

// A window the portal opens (window.open, target="_blank"): a 3-D Secure step or a receipt. It
// shares the opener's session, keeps window.opener, and closes when its page closes itself. Its
// title is the program's, not the page's: the window that follows its site names it.
// Closed by the cashier (the window manager's close or Ctrl+W), it asks its page first, as the
// main window does. Closed while one of its page's boxes is open, it closes the boxes and is
// deleted once they have all returned. It fits the screen it opens on, whatever size its page
// asks for.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    explicit PopupWindow(QWebEngineProfile* profile);
    ~PopupWindow() override;
    BrowserPage* Page() const { return page_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Forget();
    // The size closest to wanted that fits, with the window's frame, in the screen it is on.
    QSize Fitted(QSize wanted) const;
    // The cashier's close (the window manager's, Ctrl+W) asks the page first, as the main
    // window's does: true while the page is asked. A close while the page has not answered, and
    // no question is open, goes at once.
    bool AskPageFirst();

    QWebEngineView* view_;
    BrowserPage* page_;
    bool counted_ = true;
    // The page has closed itself or agreed to close.
    bool closeAgreed_ = false;
};
