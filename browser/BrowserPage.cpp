#include "browser/BrowserPage.h"

#include "browser/CashierTexts.h"
#include "browser/LoadHasEnded.h"
#include "browser/PagePrinting.h"
#include "browser/PageRecovery.h"
#include "browser/PopupRoom.h"
#include "browser/PopupWindow.h"
#include "ui/WindowBoxes.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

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

} // namespace

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
    scripts().insert(subFrames_.ReportScript());
    scripts().insert(WindowOpenScript());
    PopupRoom::Watch(this);
    // Brings the page back by itself after its renderer died or its network went away.
    recovery_ = new PageRecovery(this, [this](const QUrl& url) { LoadForProgram(url); });
    // Connected as the page is made, before anyone else can: the first listener of each.
    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::OnLoadingChanged);
    connect(this, &QWebEnginePage::urlChanged, this, &BrowserPage::MainFrameAddressChanged);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            &BrowserPage::OnRenderProcessTerminated);
    connect(this, &QWebEnginePage::loadFinished, this, &BrowserPage::OnLoadFinished);
    connect(this, &QWebEnginePage::printRequested, this, &BrowserPage::OnPrintRequested);
    connect(this, &QWebEnginePage::windowCloseRequested, this,
            &BrowserPage::OnWindowCloseRequested);
    connect(&subFrames_, &SubFrameTracker::SubFrameLoadStarted, this,
            &BrowserPage::SubFrameLoadStarted);
    connect(&subFrames_, &SubFrameTracker::SubFrameAddressChanged, this,
            &BrowserPage::SubFrameAddressChanged);
    connect(&subFrames_, &SubFrameTracker::SubFrameLoaded, this, &BrowserPage::SubFrameLoaded);
}

// The engine's part of the page goes after this one: its last signals must not reach it.
BrowserPage::~BrowserPage() {
    disconnect(this, nullptr, this, nullptr);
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
    recovery_->OnLoadingChanged(info);
    // A handler of the page's load end sees its frames ended.
    if (LoadHasEnded(info))
        subFrames_.MainFrameLoadEnded();
    emit MainFrameLoadingChanged(info);
}

void BrowserPage::OnRenderProcessTerminated(RenderProcessTerminationStatus status) {
    recovery_->OnRenderProcessTerminated(status);
    // The documents that opened boxes or sub-frame loads are gone with the process; so are their
    // questions.
    if (QWidget* window = Window(); window && status != NormalTerminationStatus)
        WindowBoxes::Of(window)->RejectAll();
    subFrames_.RenderProcessTerminated();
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
        dialog.setWindowTitle(browser::CashierTexts::ChooseFileTitle);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileSelectOpenMultiple:
        dialog.setWindowTitle(browser::CashierTexts::ChooseFilesTitle);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileSelectUploadFolder:
        dialog.setWindowTitle(browser::CashierTexts::ChooseFolderTitle);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileSelectSave:
        dialog.setWindowTitle(browser::CashierTexts::SaveAsTitle);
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
        subFrames_.SubFrameNavigationAccepted(url, type);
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

void BrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message,
                                           int, const QString& sourceId) {
    if (sourceId == "userscript:" + WindowOpenScriptName) {
        // A null for another reason (noopener, a sandboxed frame) while there is room is none.
        if (message == HeldBackReport && PopupRoom::Full())
            ShowHeldBackNotice();
        return;
    }
    subFrames_.ConsoleMessage(message, sourceId);
}
