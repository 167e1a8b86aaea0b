#pragma once
#include <QFrame>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;
class QWebEnginePage;
class QWebEngineView;

// A slim bar above a browser's view that names the site of the page whenever it is not the
// program's own, says whether the connection is secure, and (in the main window) offers the way
// back. It is a widget of the window: the page can neither cover, hide nor restyle it. It is made
// the first time a page needs it.
class OriginBar : public QFrame {
    Q_OBJECT
public:
    struct WayBack {
        QString text;
        std::function<void()> go;
    };
    struct Options {
        // Whether a site (a web address, as SiteAddress gives it) is the program's own.
        std::function<bool(const QUrl& site)> isOwnSite;
        // The button, from the last address of the program's own site the view showed (empty:
        // none yet); unset: no button.
        std::function<WayBack(const QUrl& lastOwnAddress)> wayBack;
        // The window's title names the site ("host — <application title>").
        bool titleNamesSite = false;
        // The site of the page that opened this one: a page with no address of its own (a
        // blank page written by its opener) is that site's.
        QUrl creatorSite;
    };

    enum class Security { Secure, PlainConnection, PageRefused, PartsRefused };

    // Follows the page of view, which sits in a vertical box layout of its parent, for the
    // page's lifetime.
    static void Follow(QWebEngineView* view, Options options);
    // The site of a followed page, as its bar and title name it; empty when it has none.
    static QUrl SiteOf(QWebEnginePage* page);
    // The last address of the program's own site a followed page showed; empty: none yet.
    static QUrl LastOwnAddressOf(QWebEnginePage* page);

    // The host as shown: its registrable part in bold, a port other than the scheme's own after
    // it. A page with no host is named by its address's kind (about:blank, data:).
    static QString HostHtml(const QUrl& site);
    static QString HostText(const QUrl& site);

    explicit OriginBar(QWidget* parent);
    void Show(const QUrl& site, Security security, const WayBack* wayBack);

private:
    QLabel* icon_;
    QLabel* host_;
    QLabel* security_;
    QPushButton* back_;
    std::function<void()> go_;
};
