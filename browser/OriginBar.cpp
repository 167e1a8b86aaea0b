/*
 * Watches a view's page and shows above it which site the page belongs to and how its connection
 * stands, as long as the caller does not count that site as its own. Follow hangs a SiteFollower
 * on the page. The page's signals change the site and the refusals it stores, and each change ends
 * in Update, which sets the title and creates, fills or hides the bar. SiteOf and LastOwnAddressOf
 * look up that same follower, so their answers agree with what the bar shows.
 */
#include "browser/OriginBar.h"

#include "browser/CashierTexts.h"
#include "browser/PublicSuffixList.h"
#include "browser/SiteAddress.h"
#include "ui/Application.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

namespace {

namespace CashierTexts = browser::CashierTexts;

QString SecurityText(OriginBar::Security security) {
    switch (security) {
    case OriginBar::Security::Secure:
        return CashierTexts::ConnectionSecure;
    case OriginBar::Security::PlainConnection:
        return CashierTexts::ConnectionPlain;
    case OriginBar::Security::PageRefused:
        return CashierTexts::PageCertificateRefused;
    case OriginBar::Security::PartsRefused:
        return CashierTexts::PartsCertificateRefused;
    }
    // Reached only by a value outside the enum.
    return {};
}

// The secure selectors match the dynamic property that Show sets on the bar; the names after # are
// those given in the constructor.
const char* const StyleSheet = R"(
OriginBar { background: #fff4ce; border: none; border-bottom: 1px solid #d8b54a; }
OriginBar[secure="false"] { background: #fde7e9; border-bottom-color: #d13438; }
OriginBar QLabel { color: #262626; }
OriginBar[secure="false"] QLabel#OriginSecurity { color: #a4262c; font-weight: bold; }
OriginBar QPushButton { padding: 1px 12px; }
)";

// Follows one view's page: its site, the security of its connection, and the bar and title
// that show them.
class SiteFollower : public QObject {
public:
    // The page is the parent: the follower dies with it, and SiteOf finds it among the page's
    // children. Starting from the creator's site names a popup before it has any address of its
    // own.
    SiteFollower(QWebEngineView* view, OriginBar::Options options)
        : QObject(view->page()), view_(view), options_(std::move(options)),
          site_(options_.creatorSite) {
        QWebEnginePage* page = view->page();
        connect(page, &QWebEnginePage::urlChanged, this, &SiteFollower::OnUrlChanged);
        connect(page, &QWebEnginePage::loadingChanged, this, &SiteFollower::OnLoadingChanged);
        connect(page, &QWebEnginePage::certificateError, this,
                [this](const QWebEngineCertificateError&) {
                    // Refused all the same (nothing here accepts one): a part of the document
                    // shown now. The page's own refusal is told by its load's end.
                    partsRefusedOn_ = Document();
                    Update();
                });
        // Does not wait for a signal: a popup made by a foreign site gets its bar at once.
        Update();
    }

    const QUrl& Site() const { return site_; }
    const QUrl& LastOwnAddress() const { return lastOwnAddress_; }

private:
    // An empty address changes no site. A popup that opens on about:blank keeps its creator's
    // site; the same about:blank after a web page becomes the site itself, and the bar then names
    // it.
    void OnUrlChanged(const QUrl& url) {
        // A page without an address of its own belongs to the site that made it, the first in
        // the view (the program's blank page, a popup its opener writes into); one that comes
        // after a page of the web may have been put there by anyone, and is no site's.
        if (const QUrl site = SiteAddress(url); !site.isEmpty()) {
            site_ = site;
            shownWebPage_ = true;
        } else if (shownWebPage_ && !url.isEmpty()) {
            site_ = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
        }
        // Judged by the site just set above, but the whole address is kept, path and query
        // included, so that the way back can lead to the page and not just to its site.
        if (IsOwn())
            lastOwnAddress_ = url;
        Update();
    }

    // Other failed loads say nothing about the certificate and are ignored. The fragment is
    // dropped because Document() drops it too, and the two are compared for equality.
    void OnLoadingChanged(const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
            info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
            pageRefusedOn_ = info.url().adjusted(QUrl::RemoveFragment);
            Update();
        }
    }

    // A refusal belongs to the document it happened in, not to a load that began (a load the
    // page starts and drops must not make its problems go away).
    QUrl Document() const {
        // Without the fragment, a jump to an anchor in the same page keeps its refusals.
        return view_ ? view_->page()->url().adjusted(QUrl::RemoveFragment) : QUrl();
    }

    // Called without a check for an unset function, unlike wayBack, so the caller of Follow must
    // set it.
    bool IsOwn() const { return options_.isOwnSite(site_); }

    // The order is the precedence: without https no certificate matters, and a refused page
    // outranks refused parts. The empty checks keep a refusal that never happened from matching an
    // empty Document().
    OriginBar::Security Security() const {
        if (site_.scheme() != "https")
            return OriginBar::Security::PlainConnection;
        if (!pageRefusedOn_.isEmpty() && pageRefusedOn_ == Document())
            return OriginBar::Security::PageRefused;
        if (!partsRefusedOn_.isEmpty() && partsRefusedOn_ == Document())
            return OriginBar::Security::PartsRefused;
        return OriginBar::Security::Secure;
    }

    void Update() {
        // The follower belongs to the page, which may outlive the view.
        if (!view_)
            return;
        // Set before the bar is decided on, so the title names the program's own site as well.
        if (options_.titleNamesSite)
            view_->window()->setWindowTitle(
                site_.isEmpty()
                    ? ApplicationTitle()
                    : CashierTexts::TitleNaming(OriginBar::HostText(site_), ApplicationTitle()));
        const bool shown = !site_.isEmpty() && !IsOwn();
        if (!shown) {
            // Hidden, not deleted: the next foreign page uses it again.
            if (bar_)
                bar_->hide();
            return;
        }
        if (!bar_) {
            auto* layout = qobject_cast<QBoxLayout*>(view_->parentWidget()->layout());
            Q_ASSERT(layout);
            bar_ = new OriginBar(view_->parentWidget());
            // Taking the view's index pushes the view down one: with the view at 0, the bar gets 0
            // and the view 1.
            layout->insertWidget(layout->indexOf(view_), bar_);
        }
        if (options_.wayBack) {
            // A local is enough, since Show copies the text and the function out of it.
            const OriginBar::WayBack wayBack = options_.wayBack(lastOwnAddress_);
            bar_->Show(site_, Security(), &wayBack);
        } else {
            bar_->Show(site_, Security(), nullptr);
        }
    }

    QPointer<QWebEngineView> view_;
    // Must stay declared before site_, whose initializer reads options_.creatorSite.
    OriginBar::Options options_;
    QUrl site_;
    QUrl lastOwnAddress_;
    bool shownWebPage_ = false;
    QUrl pageRefusedOn_;
    QUrl partsRefusedOn_;
    QPointer<OriginBar> bar_;
};

// For other schemes -1 equals no real port, so HostText shows whatever port their address gives.
int DefaultPort(const QString& scheme) {
    return scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
}

} // namespace

// The view must already be in its parent's box layout, since the follower's first Update may
// insert the bar there.
void OriginBar::Follow(QWebEngineView* view, Options options) {
    new SiteFollower(view, std::move(options));
}

// The cast is dynamic_cast because SiteFollower has no Q_OBJECT for qobject_cast to go by. A page
// nobody follows is answered from its current address.
QUrl OriginBar::SiteOf(QWebEnginePage* page) {
    for (QObject* child : page->children())
        if (auto* follower = dynamic_cast<SiteFollower*>(child))
            return follower->Site();
    return SiteAddress(page->url());
}

QUrl OriginBar::LastOwnAddressOf(QWebEnginePage* page) {
    for (QObject* child : page->children())
        if (auto* follower = dynamic_cast<SiteFollower*>(child))
            return follower->LastOwnAddress();
    return {};
}

QString OriginBar::HostText(const QUrl& site) {
    if (site.host().isEmpty())
        return site.scheme() == "about" ? site.toString() : site.scheme() + ':';
    // The encoded form shows an international name as xn--, so letters that look alike cannot pass
    // for another host. With https, port 8443 is appended and 443 is not.
    QString text = site.host(QUrl::FullyEncoded);
    if (const int port = site.port(); port != -1 && port != DefaultPort(site.scheme()))
        text += ':' + QString::number(port);
    return text;
}

QString OriginBar::HostHtml(const QUrl& site) {
    if (site.host().isEmpty())
        return HostText(site).toHtmlEscaped();
    const QString host = site.host(QUrl::FullyEncoded);
    QString registrable = PublicSuffixList::System().RegistrableDomain(host);
    // Without a registrable part (an address, a public suffix, no list), the whole host.
    if (registrable.isEmpty())
        registrable = host;
    // Relies on the registrable part being the end of the host. For pos.shop.example:8443 with
    // shop.example registrable, 16 - 12 leaves "pos.", then comes the bold part, and mid(16) of
    // HostText adds ":8443". Each piece is escaped, as the label renders HTML.
    const QString rest = host.left(host.size() - registrable.size());
    return rest.toHtmlEscaped() + "<b>" + registrable.toHtmlEscaped() + "</b>" +
           HostText(site).mid(host.size()).toHtmlEscaped();
}

OriginBar::OriginBar(QWidget* parent)
    : QFrame(parent), icon_(new QLabel(this)), host_(new QLabel(this)), security_(new QLabel(this)),
      back_(new QPushButton(this)) {
    setObjectName("OriginBar");
    setStyleSheet(StyleSheet);
    setAttribute(Qt::WA_StyledBackground);
    // Slim: the page keeps all the height the bar does not need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    host_->setObjectName("OriginHost");
    host_->setTextFormat(Qt::RichText);
    host_->setTextInteractionFlags(Qt::NoTextInteraction);
    security_->setObjectName("OriginSecurity");
    security_->setTextFormat(Qt::PlainText);
    // Tab reaches the button, but a click on it does not take the keyboard focus.
    back_->setFocusPolicy(Qt::TabFocus);
    connect(back_, &QPushButton::clicked, this, [this] {
        if (go_)
            HandleExceptions(go_);
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(8);
    layout->addWidget(icon_);
    layout->addWidget(host_);
    layout->addSpacing(8);
    layout->addWidget(security_);
    layout->addStretch(1);
    layout->addWidget(back_);
}

// wayBack may be null, which hides the button; it is read only during this call.
void OriginBar::Show(const QUrl& site, Security security, const WayBack* wayBack) {
    const bool secure = security == Security::Secure;
    setProperty("secure", secure);
    // The style sheet's selectors on the property are applied anew only when asked.
    style()->unpolish(this);
    style()->polish(this);
    // The labels' colors depend on the bar's property too, so each label is polished again as
    // well.
    for (QLabel* label : {icon_, host_, security_}) {
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon_->setPixmap(
        style()
            ->standardIcon(secure ? QStyle::SP_MessageBoxInformation : QStyle::SP_MessageBoxWarning)
            .pixmap(iconSize, iconSize));
    host_->setText(CashierTexts::ForeignSite.toHtmlEscaped() + " " + HostHtml(site));
    // Plain text for a screen reader, without the markup the label's own text carries.
    host_->setAccessibleName(CashierTexts::ForeignSite + " " + HostText(site));
    security_->setText(SecurityText(security));
    back_->setVisible(wayBack != nullptr);
    if (wayBack) {
        back_->setText(wayBack->text);
        go_ = wayBack->go;
    } else {
        // Drops the previous page's function, and whatever it captured, along with the button.
        go_ = nullptr;
    }
    show();
}
