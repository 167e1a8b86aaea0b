#pragma once
#include <QWidget>

class BrowserPage;
class QCloseEvent;
class QWebEngineProfile;
class QWebEngineView;

// A window the portal opens (window.open, target="_blank"): a 3-D Secure step or a receipt. It
// shares the opener's session, keeps window.opener, and closes when its page closes itself. Its
// title is the program's, not the page's: the window that follows its site names it.
// Closed by the cashier, it asks its page first, as the main window does. Closed while one of its
// page's boxes is open, it closes the boxes and is deleted once they have all returned.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    explicit PopupWindow(QWebEngineProfile* profile);
    ~PopupWindow() override;
    BrowserPage* Page() const { return page_; }

    // How many popups are open, across the program; a closed one no longer counts.
    static int OpenCount();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Forget();

    QWebEngineView* view_;
    BrowserPage* page_;
    bool counted_ = true;
    // The page has closed itself or agreed to close.
    bool closeAgreed_ = false;
};
