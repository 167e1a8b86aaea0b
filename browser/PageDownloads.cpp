#include "browser/PageDownloads.h"

#include "browser/CashierTexts.h"
#include "browser/DownloadNotice.h"
#include "browser/OriginBar.h"
#include "browser/PdfViewer.h"
#include "browser/SiteAddress.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace CashierTexts = browser::CashierTexts;

namespace {

using State = QWebEngineDownloadRequest::DownloadState;
using Reason = QWebEngineDownloadRequest::DownloadInterruptReason;

// A file name's limit on Linux's file systems, in bytes, with room for " (9999)".
constexpr int MaxNameBytes = 255 - 7;
// Copies of one name tried before the folder counts as full of them.
constexpr int MaxCopies = 9999;
// The engine's reason for an answer shorter than its Content-Length (not among Qt's names).
constexpr int ServerContentLengthMismatch = 38;

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return !a.host().isEmpty() && a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port() == b.port();
}

// Whether an address is of a site the program's windows have shown as their own: the bar of
// each window records the last such address it showed.
bool ShownAsOwn(const QUrl& site) {
    for (QWidget* window : QApplication::topLevelWidgets())
        for (const QWebEngineView* view : window->findChildren<QWebEngineView*>())
            if (SameOrigin(SiteAddress(OriginBar::LastOwnAddressOf(view->page())), site))
                return true;
    return false;
}

// The site of the program's own that the page shows now, or none. A page of the web is its
// address's, when its window's bar has seen it there; a page with no address of its own yet (a
// new window the portal opened for the file, as target="_blank" does) is its maker's.
QUrl OwnSiteOf(QWebEnginePage* page) {
    if (const QUrl site = SiteAddress(page->url()); !site.isEmpty())
        return OriginBar::LastOwnAddressOf(page) == page->url() ? site : QUrl();
    const QUrl maker = OriginBar::SiteOf(page);
    return ShownAsOwn(maker) ? maker : QUrl();
}

bool Offered(const QWebEngineDownloadRequest* download) {
    QWebEnginePage* page = download->page();
    return page && !download->isSavePageDownload() &&
           SameOrigin(SiteAddress(download->url()), OwnSiteOf(page));
}

// Only what is a PDF by its own bytes opens, whatever its name or the site says it is.
bool IsPdf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

// Where the notice of a download goes: the view of the page that asked, or, when that window
// has closed since, the active window's browser.
QWidget* NoticeView(QWidget* asked) {
    if (asked)
        return asked;
    if (QWidget* window = QApplication::activeWindow(); window && !qobject_cast<PdfViewer*>(window))
        return window->findChild<QWebEngineView*>();
    return nullptr;
}

void Tell(QWidget* asked, const QString& text, std::function<void()> opensWith = {}) {
    if (QWidget* view = NoticeView(asked))
        DownloadNotice::Of(view)->Show(text, std::move(opensWith));
}

// Takes the first free name for the file in folder by making it, empty, there: two files
// offered at once never get the same name, and a file or link already there is never written
// through. The engine writes the file over it.
QString ReserveName(const QDir& folder, const QString& suggested) {
    for (int copy = 1; copy <= MaxCopies; ++copy) {
        const QString name = SafeDownloadName(suggested, copy);
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        // Anything but a name already there (a file, a folder, a link to nowhere) ends it.
        if (!file.exists() && !QFileInfo(file.fileName()).isSymLink())
            break;
    }
    return {};
}

// A download under way: its request (the engine makes a new one with the same id when it
// starts a broken download again), the file it goes to and the view of the page that asked.
struct UnderWay {
    QWebEngineDownloadRequest* request;
    QString path;
    QPointer<QWidget> asked;
};

QHash<quint32, UnderWay>& DownloadsUnderWay() {
    static QHash<quint32, UnderWay> underWay;
    return underWay;
}

// The name taken for a file that was not saved, still empty, is given back.
void GiveBack(const QString& path) {
    if (const QFileInfo info(path); info.isFile() && !info.isSymLink() && info.size() == 0)
        QFile::remove(path);
}

void Failed(const UnderWay& download, const QString& reason) {
    GiveBack(download.path);
    Tell(download.asked, CashierTexts::DownloadFailed(QFileInfo(download.path).fileName(), reason));
}

void OnStateChanged(QWebEngineDownloadRequest* download, State state) {
    const auto found = DownloadsUnderWay().constFind(download->id());
    if (found == DownloadsUnderWay().cend() || found->request != download)
        return;
    if (state != State::DownloadCompleted && state != State::DownloadCancelled &&
        state != State::DownloadInterrupted)
        return;
    const UnderWay ended = *found;
    DownloadsUnderWay().erase(found);
    if (state == State::DownloadCompleted) {
        std::function<void()> opensWith;
        if (IsPdf(ended.path))
            opensWith = [path = ended.path, asked = ended.asked] {
                // Still the PDF it was: a file put there since under its name is not opened.
                if (IsPdf(path))
                    PdfViewer::Open(path, asked ? asked->window() : nullptr);
            };
        Tell(ended.asked, CashierTexts::DownloadSaved(QFileInfo(ended.path).fileName()),
             std::move(opensWith));
    } else if (state == State::DownloadInterrupted) {
        Failed(ended, DownloadFailureReason(download->interruptReason()));
    } else {
        GiveBack(ended.path);
    }
}

void OnDownloadRequested(QWebEngineDownloadRequest* download) {
    // The engine starts a download whose connection broke again from the start, as a request
    // of its own: the broken one is told as such, and the cashier can ask for the file again.
    if (const auto again = DownloadsUnderWay().constFind(download->id());
        again != DownloadsUnderWay().cend()) {
        const UnderWay broken = *again;
        DownloadsUnderWay().erase(again);
        download->cancel();
        Failed(broken, CashierTexts::DownloadConnectionLost);
        return;
    }
    QWebEnginePage* page = download->page();
    const QPointer<QWidget> asked = page ? QWebEngineView::forPage(page) : nullptr;
    if (!Offered(download)) {
        download->cancel();
        Tell(asked, CashierTexts::DownloadRefused(SafeDownloadName(download->suggestedFileName())));
        return;
    }
    const QString folderPath = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QDir folder(folderPath);
    const QString name = folderPath.isEmpty() || !folder.mkpath(".")
                             ? QString()
                             : ReserveName(folder, download->suggestedFileName());
    if (name.isEmpty()) {
        download->cancel();
        Tell(asked, CashierTexts::DownloadFailed(SafeDownloadName(download->suggestedFileName()),
                                                 CashierTexts::DownloadFolderRefused));
        return;
    }
    download->setDownloadDirectory(folder.absolutePath());
    download->setDownloadFileName(name);
    DownloadsUnderWay().insert(download->id(), {download, folder.absoluteFilePath(name), asked});
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, download,
                     std::bind_front(&OnStateChanged, download));
    download->accept();
}

} // namespace

QString DownloadFailureReason(QWebEngineDownloadRequest::DownloadInterruptReason reason) {
    switch (reason) {
    case Reason::FileAccessDenied:
    case Reason::FileFailed:
    case Reason::FileNameTooLong:
    case Reason::FileTooLarge:
    case Reason::FileTransientError:
    case Reason::FileBlocked:
        return CashierTexts::DownloadFolderRefused;
    case Reason::FileNoSpace:
        return CashierTexts::DownloadNoSpace;
    case Reason::NetworkFailed:
    case Reason::NetworkTimeout:
    case Reason::NetworkDisconnected:
    case Reason::NetworkServerDown:
    case Reason::NetworkInvalidRequest:
        return CashierTexts::DownloadConnectionLost;
    case Reason::ServerFailed:
    case Reason::ServerBadContent:
    case Reason::ServerUnauthorized:
    case Reason::ServerCertProblem:
    case Reason::ServerForbidden:
    case Reason::ServerUnreachable:
        return CashierTexts::DownloadServerRefused;
    default:
        // The engine's reasons that Qt does not name: an answer shorter than it said it was.
        if (int(reason) == ServerContentLengthMismatch)
            return CashierTexts::DownloadConnectionLost;
        return CashierTexts::DownloadStopped;
    }
}

QString SafeDownloadName(const QString& suggested, int copy) {
    QString name = suggested.section('/', -1).section('\\', -1);
    name.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
    while (!name.isEmpty() && (name.front() == '.' || name.front().isSpace()))
        name.remove(0, 1);
    name = name.trimmed();
    if (name.isEmpty())
        name = CashierTexts::DefaultDownloadName;
    const qsizetype dot = name.lastIndexOf('.');
    QString base = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    // An extension that alone is too long is part of the name.
    if (extension.toUtf8().size() > MaxNameBytes / 2) {
        base += extension;
        extension.clear();
    }
    while (!base.isEmpty() && (base + extension).toUtf8().size() > MaxNameBytes)
        base.chop(base.back().isLowSurrogate() && base.size() > 1 ? 2 : 1);
    if (copy > 1)
        base += QString(" (%1)").arg(copy);
    return base + extension;
}

void SaveDownloads(QWebEngineProfile* profile) {
    // Once a profile, however many browsers share it.
    if (profile->property("downloadsSaved").toBool())
        return;
    profile->setProperty("downloadsSaved", true);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, &OnDownloadRequested);
}
