#include "platform/BrowserPage.h"

#include "platform/PageNotice.h"
#include "platform/PagePrinting.h"
#include "platform/PageRecovery.h"
#include "platform/PopupRoom.h"
#include "platform/PopupWindow.h"
#include "platform/WindowBoxes.h"

#include <QFileDialog>
#include <QRandomGenerator>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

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

// In the page's own world, where its window.open() is: a window.open() that returned null
// (the engine refused it) is reported, so that the cashier can be told. The report can only
// come from the page's own call, which changes nothing but the notice.
QWebEngineScript WindowOpenScript() {
    QWebEngineScript script;
    script.setName(WindowOpenScriptName);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString(R"((function () {
  var open = window.open, log = console.log.bind(console);
  window.open = function () {
    var opened = open.apply(window, arguments);
    if (opened === null) log('%1');
    return opened;
  };
})();)")
                             .arg(HeldBackReport));
    return script;
}

QString HeldBackText() {
    return QString("Yeni pencere açılmadı: aynı anda en çok %1 pencere açık olabilir.")
        .arg(BrowserPage::MaxOpenPopups);
}

} // namespace

QString BrowserAddress(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), reportTag_(NewReportTag()) {
    scripts().insert(FrameReportScript(reportTag_));
    scripts().insert(WindowOpenScript());
    PopupRoom::Watch(this);
    // Brings the page back by itself after its renderer died or its network went away.
    new PageRecovery(this);
    connect(this, &QWebEnginePage::printRequested, this, [this] {
        if (QWebEngineView* view = QWebEngineView::forPage(this))
            PrintPage(view);
    });
    // The document that opened a box is gone with its renderer; so is its question.
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status) {
                if (QWidget* window = Window(); window && status != NormalTerminationStatus)
                    WindowBoxes::Of(window)->RejectAll();
            });
    // Not at the start of a load: the old document runs on until the new one is in place, and a
    // box of its own would hold up the navigation.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { dialogs_.Reset(); });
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
    if (QWidget* window = Window())
        ShowNotice(window, HeldBackText());
}

QWidget* BrowserPage::Window() const {
    QWebEngineView* view = QWebEngineView::forPage(this);
    return view ? view->window() : nullptr;
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    dialogs_.Alert(Window(), securityOrigin, message);
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message) {
    return dialogs_.Confirm(Window(), securityOrigin, message);
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                                   const QString& defaultValue, QString* result) {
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
    if (!isMainFrame)
        emit SubFrameLoadStarted(BrowserAddress(url));
    if (isMainFrame && !PageRecovery::Of(this)->AcceptNavigation(type))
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
    // Page console output is the portal's business; only our own reports are read.
    if (!sourceId.startsWith("userscript:") || !message.startsWith(reportTag_))
        return;
    const QString report = message.mid(reportTag_.size());
    const qsizetype space = report.indexOf(' ');
    if (space < 0)
        return;
    const QString kind = report.left(space);
    const QString url = BrowserAddress(QUrl(report.mid(space + 1)));
    if (kind == "address")
        emit SubFrameAddressChanged(url);
    else if (kind == "load")
        emit SubFrameLoaded(url);
}
