#include "browser/BrowserPage.h"

#include "browser/BrowserAddress.h"
#include "browser/LoadHasEnded.h"
#include "browser/NowMs.h"
#include "browser/PagePrinting.h"
#include "browser/PageRecovery.h"
#include "browser/PopupRoom.h"
#include "browser/PopupWindow.h"
#include "ui/WindowBoxes.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QRandomGenerator>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>

namespace {

const QString ReportScriptName = "kestrava-frame-report";

// A tag the page cannot guess, so that its own console output is not taken for a report.
QString NewReportTag() {
    auto* random = QRandomGenerator::system();
    return QString("kestrava-frame-%1%2:")
        .arg(random->generate64(), 16, 16, QChar('0'))
        .arg(random->generate64(), 16, 16, QChar('0'));
}

QWebEngineScript FrameReportScript(const QString& tag) {
    QWebEngineScript script;
    script.setName(ReportScriptName);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString(R"((function () {
  if (window === window.top) return;
  var tag = '%1';
  console.log(tag + 'address ' + location.href);
  window.addEventListener('load', function () { console.log(tag + 'load ' + location.href); });
})();)")
                             .arg(tag));
    return script;
}

const QString WindowOpenScriptName = "kestrava-window-open";
const QString HeldBackReport = "window held back";
// The question a window.open() under the cashier's click asks the program, and its answer when
// there is no room.
const QString RoomQuestion = "kestrava-window-room";
const QString NoRoomAnswer = "full";

// In the page's own world, where its window.open() is: a window.open() that returned null
// (the engine refused it) is reported, so that the cashier can be told. The report can only
// come from the page's own call, which changes nothing but the notice.
//
// Under a click the engine opens a window whatever the program's setting, and the page has its
// window object before the program hears of the window (it then refuses it, and the object
// closes): so such a call first asks the program, by a prompt that the program answers itself
// at once, whether there is room, and returns null when there is none.
QWebEngineScript WindowOpenScript() {
    QWebEngineScript script;
    script.setName(WindowOpenScriptName);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString(R"((function () {
  var open = window.open, log = console.log.bind(console), ask = window.prompt.bind(window);
  var activation = navigator.userActivation;
  window.open = function () {
    if (activation && activation.isActive && ask('%2') === '%3') {
      log('%1');
      return null;
    }
    var opened = open.apply(window, arguments);
    if (opened === null) log('%1');
    return opened;
  };
})();)")
                             .arg(HeldBackReport, RoomQuestion, NoRoomAnswer));
    return script;
}

// A sub-frame counted as loaded without its report waits this long for a late one, to drop it.
constexpr qint64 LateReportMs = 30'000;
// Sub-frame navigations followed at once, at most: a page cannot grow the list without end.
constexpr qsizetype MaxFollowedFrames = 200;

} // namespace

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), reportTag_(NewReportTag()) {
    scripts().insert(FrameReportScript(reportTag_));
    scripts().insert(WindowOpenScript());
    PopupRoom::Watch(this);
    // Brings the page back by itself after its renderer died or its network went away. Made
    // before the page's own connections: it hears each of the page's events first.
    recovery_ = new PageRecovery(this, [this](const QUrl& url) { LoadForProgram(url); });
    connect(this, &QWebEnginePage::printRequested, this, &BrowserPage::OnPrintRequested);
    connect(this, &QWebEnginePage::loadFinished, this, &BrowserPage::OnLoadFinished);
    // Before the control hears of the main frame's load end: a frame's load ends first.
    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::OnLoadingChanged);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &BrowserPage::OnRenderProcessTerminated);
    connect(this, &QWebEnginePage::windowCloseRequested, this,
            &BrowserPage::OnWindowCloseRequested);
    unreportedTimer_.setSingleShot(true);
    connect(&unreportedTimer_, &QTimer::timeout, this, [this] { RaiseUnreported(false); });
}

void BrowserPage::OnPrintRequested() {
    if (QWebEngineView* view = QWebEngineView::forPage(this))
        PrintPage(view);
}

// Not at the start of a load: the old document runs on until the new one is in place, and a box
// of its own would hold up the navigation.
void BrowserPage::OnLoadFinished() {
    dialogs_.Reset();
}

void BrowserPage::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (LoadHasEnded(info))
        RaiseUnreported(true);
}

void BrowserPage::OnRenderProcessTerminated(RenderProcessTerminationStatus status) {
    // The documents that opened boxes or sub-frame loads are gone with the process; so are their
    // questions.
    if (QWidget* window = Window(); window && status != NormalTerminationStatus)
        WindowBoxes::Of(window)->RejectAll();
    subFrameNavigations_.clear();
    unreportedTimer_.stop();
}

void BrowserPage::LoadForProgram(const QUrl& url) {
    // The engine asks the leave question about 2 ms later, before it accepts the navigation.
    programNavigation_ = true;
    ownNext_ = url;
    load(url);
}

void BrowserPage::triggerAction(WebAction action, bool checked) {
    // Where the action leads, if it navigates at all; a mark without a navigation to match it
    // stands for nothing else.
    switch (action) {
    case Reload:
    case ReloadAndBypassCache:
        ownNext_ = url();
        break;
    case Back:
        if (history()->canGoBack())
            ownNext_ = history()->backItem().url();
        break;
    case Forward:
        if (history()->canGoForward())
            ownNext_ = history()->forwardItem().url();
        break;
    default:
        break;
    }
    QWebEnginePage::triggerAction(action, checked);
}

namespace {
// The same address as the engine writes it.
bool SameAddress(const QUrl& a, const QUrl& b) {
    const auto form = QUrl::RemoveFragment | QUrl::NormalizePathSegments | QUrl::StripTrailingSlash;
    return a.adjusted(form) == b.adjusted(form);
}
} // namespace

bool BrowserPage::OwnNavigationTo(const QUrl& url) const {
    return !ownUnderWay_.isEmpty() && SameAddress(ownUnderWay_, url);
}

void BrowserPage::AskToClose() {
    closeAsked_ = true;
    // The engine runs the page's leave handler, asks through javaScriptConfirm if the handler
    // wants it, and requests the window's close only when the page may go.
    triggerAction(RequestClose);
}

// Also sent when the page's own script closes its window: only a close the window asked for
// is agreed to here.
void BrowserPage::OnWindowCloseRequested() {
    if (!closeAsked_)
        return;
    closeAsked_ = false;
    emit CloseAgreed();
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    if (PopupRoom::Full()) {
        ShowHeldBackNotice();
        return nullptr;
    }
    // Tabs, windows and dialogs alike open in a window of their own.
    auto* popup = new PopupWindow(profile());
    popup->show();
    emit WindowOpened(popup->Page());
    return popup->Page();
}

void BrowserPage::ShowHeldBackNotice() {
    // In the window of the page that asked.
    if (QWebEngineView* view = QWebEngineView::forPage(this))
        PopupRoom::TellFull(view);
}

QWidget* BrowserPage::Window() const {
    QWebEngineView* view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    dialogs_.Alert(Window(), securityOrigin, message);
}

// The engine asks before leaving a page whose leave handler wants it through javaScriptConfirm,
// with Qt's own text (translated as Qt's texts are); the page's own text never reaches us.
bool BrowserPage::IsLeaveQuestion(const QString& message) const {
    return message == QCoreApplication::translate("QWebEnginePage",
                                                  "Are you sure you want to leave this page? "
                                                  "Changes that you made may not be saved.");
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message) {
    if (IsLeaveQuestion(message)) {
        // The program's own navigations are never held by the page.
        if (programNavigation_)
            return true;
        closeQuestionOpen_ = closeAsked_;
        const bool leave = dialogs_.Leave(Window());
        closeQuestionOpen_ = false;
        // The cashier stays: the next close asks again, and the reload or move that asked is
        // not coming.
        if (!leave) {
            closeAsked_ = false;
            ownNext_.reset();
        }
        return leave;
    }
    return dialogs_.Confirm(Window(), securityOrigin, message);
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                                   const QString& defaultValue, QString* result) {
    // The window.open() of a click asking for room: answered here, with no box.
    if (message == RoomQuestion) {
        *result = NoRoomAnswer;
        return PopupRoom::Full();
    }
    return dialogs_.Prompt(Window(), securityOrigin, message, defaultValue, result);
}

QStringList BrowserPage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                     const QStringList&) {
    QWidget* window = Window();
    if (!window)
        return {};
    QFileDialog dialog(window);
    switch (mode) {
    case FileSelectOpen:
        dialog.setWindowTitle("Dosya seçin");
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileSelectOpenMultiple:
        dialog.setWindowTitle("Dosyaları seçin");
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileSelectUploadFolder:
        dialog.setWindowTitle("Klasör seçin");
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileSelectSave:
        dialog.setWindowTitle("Farklı kaydet");
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        break;
    }
    if (!oldFiles.isEmpty())
        dialog.selectFile(oldFiles.first());
    if (WindowBoxes::Exec(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame) {
        SubFrameNavigationAccepted(BrowserAddress(url), type);
        emit SubFrameLoadStarted(BrowserAddress(url));
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    programNavigation_ = false;
    // A redirect belongs to the navigation under way; any other begins one of its own.
    const bool own = type == NavigationTypeRedirect ? !ownUnderWay_.isEmpty()
                                                    : ownNext_ && SameAddress(*ownNext_, url);
    if (type != NavigationTypeRedirect)
        ownNext_.reset();
    ownUnderWay_ = own ? url : QUrl();
    if (mainFrameCheck_ && !mainFrameCheck_(url, type, own)) {
        ownUnderWay_.clear();
        return false;
    }
    if (!recovery_->AcceptNavigation(type, url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void BrowserPage::SubFrameNavigationAccepted(const QString& url, NavigationType type) {
    // A redirect carries no word of its frame: it belongs to the latest navigation whose
    // document has not begun.
    if (type == NavigationTypeRedirect)
        for (auto it = subFrameNavigations_.rbegin(); it != subFrameNavigations_.rend(); ++it)
            if (!it->loadRaised && !it->addressReported) {
                it->url = url;
                it->sinceMs = NowMs();
                return;
            }
    if (subFrameNavigations_.size() >= MaxFollowedFrames)
        subFrameNavigations_.removeFirst();
    subFrameNavigations_.append({url, NowMs()});
    if (!unreportedTimer_.isActive())
        unreportedTimer_.start(UnreportedFrameMs);
}

// The first followed navigation at url whose load has (raised) or has not been counted yet; -1.
qsizetype BrowserPage::FollowedAt(const QString& url, bool raised) const {
    for (qsizetype i = 0; i < subFrameNavigations_.size(); ++i)
        if (subFrameNavigations_[i].loadRaised == raised && subFrameNavigations_[i].url == url)
            return i;
    return -1;
}

void BrowserPage::SubFrameReported(const QString& kind, const QString& url) {
    if (kind == "address") {
        if (const qsizetype at = FollowedAt(url, false); at >= 0)
            subFrameNavigations_[at].addressReported = true;
        emit SubFrameAddressChanged(url);
        return;
    }
    if (const qsizetype at = FollowedAt(url, false); at >= 0) {
        subFrameNavigations_.removeAt(at);
    } else if (const qsizetype raised = FollowedAt(url, true); raised >= 0) {
        // Already counted as loaded: the same load must not end twice.
        subFrameNavigations_.removeAt(raised);
        return;
    }
    emit SubFrameLoaded(url);
}

// all: at the main frame's load end, every navigation whose load was not reported; otherwise
// those whose document has not spoken within UnreportedFrameMs.
void BrowserPage::RaiseUnreported(bool all) {
    const qint64 now = NowMs();
    subFrameNavigations_.removeIf([now](const SubFrameNavigation& n) {
        return n.loadRaised && now - n.sinceMs >= LateReportMs;
    });
    QStringList raise;
    qint64 nextDueMs = -1;
    for (SubFrameNavigation& navigation : subFrameNavigations_) {
        if (navigation.loadRaised)
            continue;
        if (all || (!navigation.addressReported && now - navigation.sinceMs >= UnreportedFrameMs)) {
            navigation.loadRaised = true;
            navigation.sinceMs = now;
            raise.append(navigation.url);
        } else if (!navigation.addressReported) {
            const qint64 dueMs = navigation.sinceMs + UnreportedFrameMs;
            nextDueMs = nextDueMs < 0 ? dueMs : std::min(nextDueMs, dueMs);
        }
    }
    if (nextDueMs >= 0)
        unreportedTimer_.start(int(std::max<qint64>(nextDueMs - now, 1)));
    else
        unreportedTimer_.stop();
    // Last: a handler may navigate, and the list must be whole by then.
    for (const QString& url : raise)
        emit SubFrameLoaded(url);
}

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                           int, const QString& sourceId) {
    if (sourceId == "userscript:" + WindowOpenScriptName) {
        // A null for another reason (noopener, a sandboxed frame) while there is room is none.
        if (message == HeldBackReport && PopupRoom::Full())
            ShowHeldBackNotice();
        return;
    }
    // Page console output is the portal's business; only our own reports are read.
    if (!sourceId.startsWith("userscript:") || !message.startsWith(reportTag_))
        return;
    const QString report = message.mid(reportTag_.size());
    const qsizetype space = report.indexOf(' ');
    if (space < 0)
        return;
    const QString kind = report.left(space);
    if (kind == "address" || kind == "load")
        SubFrameReported(kind, BrowserAddress(QUrl(report.mid(space + 1))));
}
