#include "browser/SubFrameTracker.h"

#include "browser/BrowserAddress.h"
#include "browser/NowMs.h"

#include <QRandomGenerator>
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

// A sub-frame counted as loaded without its report waits this long for a late one, to drop it.
constexpr qint64 LateReportMs = 30'000;
// Sub-frame navigations followed at once, at most: a page cannot grow the list without end.
constexpr qsizetype MaxFollowedFrames = 200;

} // namespace

SubFrameTracker::SubFrameTracker() : reportTag_(NewReportTag()) {
    unreportedTimer_.setSingleShot(true);
    connect(&unreportedTimer_, &QTimer::timeout, this, [this] { RaiseUnreported(false); });
}

QWebEngineScript SubFrameTracker::ReportScript() const {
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
                             .arg(reportTag_));
    return script;
}

void SubFrameTracker::SubFrameNavigationAccepted(const QUrl& requested,
                                                 QWebEnginePage::NavigationType type) {
    const QString url = BrowserAddress(requested);
    Follow(url, type);
    emit SubFrameLoadStarted(url);
}

void SubFrameTracker::Follow(const QString& url, QWebEnginePage::NavigationType type) {
    // A redirect carries no word of its frame: it belongs to the latest navigation whose
    // document has not begun.
    if (type == QWebEnginePage::NavigationTypeRedirect)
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
qsizetype SubFrameTracker::FollowedAt(const QString& url, bool raised) const {
    for (qsizetype i = 0; i < subFrameNavigations_.size(); ++i)
        if (subFrameNavigations_[i].loadRaised == raised && subFrameNavigations_[i].url == url)
            return i;
    return -1;
}

void SubFrameTracker::SubFrameReported(const QString& kind, const QString& url) {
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

void SubFrameTracker::MainFrameLoadEnded() {
    RaiseUnreported(true);
}

void SubFrameTracker::RenderProcessTerminated() {
    subFrameNavigations_.clear();
    unreportedTimer_.stop();
}

// all: at the main frame's load end, every navigation whose load was not reported; otherwise
// those whose document has not spoken within UnreportedFrameMs.
void SubFrameTracker::RaiseUnreported(bool all) {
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

void SubFrameTracker::ConsoleMessage(const QString& message, const QString& sourceId) {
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
