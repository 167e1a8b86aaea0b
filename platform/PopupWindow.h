#pragma once
#include <QWidget>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// A window the portal opens (window.open, target="_blank"): a 3-D Secure step or a receipt. It
// shares the opener's session, keeps window.opener, and closes when its page closes itself.
class PopupWindow : public QWidget {
    Q_OBJECT
public:
    explicit PopupWindow(QWebEngineProfile* profile);
    QWebEnginePage* Page() const;

private:
    QWebEngineView* view_;
};
