// The sub-frames' events from what a page sees of them: the engine's navigations, the report
// script's console output (the script itself run in Qt's JavaScript engine, as a document would
// run it), the main frame's load end and the render process's death.

#include "browser/SubFrameTracker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJSEngine>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

const QString A = "https://portal.test/Frame/a";
const QString B = "https://portal.test/Frame/b";

enum class Do {
    Accept,    // the engine accepts a sub-frame navigation to url
    Redirect,  // ... or its redirect to url
    Created,   // the report script runs in url's document as it is created
    LoadEvent, // and at that document's load event
    MainEnded, // the main frame's load ends
    Died,      // the render process dies
    WaitFor,   // until this many events have come
};

struct Step {
    Do what;
    QString url = {};
    int events = 0;
};

// What the report script writes on the console in a sub-frame's document at url: as the
// document is created (created) or at its load event.
QStringList RunReportScript(const QWebEngineScript& script, const QString& url, bool created) {
    QJSEngine engine;
    engine.globalObject().setProperty("documentUrl", url);
    const QJSValue set = engine.evaluate(R"(
var logged = [];
var console = { log: function (message) { logged.push(String(message)); } };
var loadListeners = [];
var window = { top: {}, addEventListener: function (type, listener) {
  if (type === 'load') loadListeners.push(listener); } };
var location = { href: documentUrl };)");
    EXPECT_FALSE(set.isError()) << set.toString().toStdString();
    const QJSValue ran = engine.evaluate(script.sourceCode());
    EXPECT_FALSE(ran.isError()) << ran.toString().toStdString();
    if (!created) {
        engine.evaluate("logged = [];");
        const QJSValue loaded = engine.evaluate("loadListeners.forEach(function (l) { l(); });");
        EXPECT_FALSE(loaded.isError()) << loaded.toString().toStdString();
    }
    return engine.globalObject().property("logged").toVariant().toStringList();
}

// A tracker and the events it has sent, in order.
class Tracked {
public:
    Tracked() {
        QObject::connect(&tracker_, &SubFrameTracker::SubFrameLoadStarted, &tracker_,
                         [this](const QString& url) { events_ << "start " + url; });
        QObject::connect(&tracker_, &SubFrameTracker::SubFrameAddressChanged, &tracker_,
                         [this](const QString& url) { events_ << "address " + url; });
        QObject::connect(&tracker_, &SubFrameTracker::SubFrameLoaded, &tracker_,
                         [this](const QString& url) { events_ << "load " + url; });
    }

    SubFrameTracker& Tracker() { return tracker_; }
    const QStringList& Events() const { return events_; }
    QString ReportSource() const { return "userscript:" + tracker_.ReportScript().name(); }

    void Run(const Step& step) {
        switch (step.what) {
        case Do::Accept:
            tracker_.SubFrameNavigationAccepted(QUrl(step.url),
                                                QWebEnginePage::NavigationTypeLinkClicked);
            break;
        case Do::Redirect:
            tracker_.SubFrameNavigationAccepted(QUrl(step.url),
                                                QWebEnginePage::NavigationTypeRedirect);
            break;
        case Do::Created:
        case Do::LoadEvent:
            for (const QString& message :
                 RunReportScript(tracker_.ReportScript(), step.url, step.what == Do::Created))
                tracker_.ConsoleMessage(message, ReportSource());
            break;
        case Do::MainEnded:
            tracker_.MainFrameLoadEnded();
            break;
        case Do::Died:
            tracker_.RenderProcessTerminated();
            break;
        case Do::WaitFor: {
            // Generous: the wait only ends a run that would otherwise hang.
            QDeadlineTimer deadline(20'000);
            while (events_.size() < step.events && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            ASSERT_GE(events_.size(), step.events) << events_.join(", ").toStdString();
            break;
        }
        }
    }

private:
    SubFrameTracker tracker_;
    QStringList events_;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList events;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class SubFrameEvents : public testing::TestWithParam<Case> {};

TEST_P(SubFrameEvents, AreSentOnceEachInOrder) {
    Tracked tracked;
    for (const Step& step : GetParam().steps)
        tracked.Run(step);
    EXPECT_EQ(tracked.Events(), GetParam().events) << tracked.Events().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SubFrameEvents,
    testing::Values(
        Case{"AReportedFrame",
             {{Do::Accept, A}, {Do::Created, A}, {Do::LoadEvent, A}, {Do::MainEnded}},
             {"start " + A, "address " + A, "load " + A}},
        Case{"AnUnreportedFrameEndsWithItsPage",
             {{Do::Accept, A}, {Do::MainEnded}},
             {"start " + A, "load " + A}},
        Case{"FramesEndInTheOrderTheyStarted",
             {{Do::Accept, A}, {Do::Accept, B}, {Do::MainEnded}},
             {"start " + A, "start " + B, "load " + A, "load " + B}},
        // Its late report changes its address, but does not end it again.
        Case{"AReportAfterItsPageEndedItEndsNothing",
             {{Do::Accept, A},
              {Do::MainEnded},
              {Do::Created, A},
              {Do::LoadEvent, A},
              {Do::MainEnded}},
             {"start " + A, "load " + A, "address " + A}},
        Case{"ARedirectIsTheSameFrameAtItsNewAddress",
             {{Do::Accept, A}, {Do::Redirect, B}, {Do::MainEnded}},
             {"start " + A, "start " + B, "load " + B}},
        Case{"ARedirectedFrameReportsAtItsLastAddress",
             {{Do::Accept, A},
              {Do::Redirect, B},
              {Do::Created, B},
              {Do::LoadEvent, B},
              {Do::MainEnded}},
             {"start " + A, "start " + B, "address " + B, "load " + B}},
        // A redirect goes with the latest navigation whose document has not begun.
        Case{"ARedirectAfterAFramesDocumentBeganIsAnotherFrame",
             {{Do::Accept, A}, {Do::Created, A}, {Do::Redirect, B}, {Do::MainEnded}},
             {"start " + A, "address " + A, "start " + B, "load " + A, "load " + B}},
        Case{"TwoFramesAtOneAddressEndOnceEach",
             {{Do::Accept, A},
              {Do::Accept, A},
              {Do::Created, A},
              {Do::LoadEvent, A},
              {Do::MainEnded},
              {Do::MainEnded}},
             {"start " + A, "start " + A, "address " + A, "load " + A, "load " + A}},
        // about:srcdoc and the like reach the report script, not the engine's navigations.
        Case{"AFrameTheEngineDidNotAskAboutEndsByItsReport",
             {{Do::Created, A}, {Do::LoadEvent, A}, {Do::MainEnded}},
             {"address " + A, "load " + A}},
        Case{"FramesUnderWayWhenTheRendererDiesNeverEnd",
             {{Do::Accept, A}, {Do::Accept, B}, {Do::Died}, {Do::MainEnded}},
             {"start " + A, "start " + B}},
        Case{"AFrameSilentPastTheWaitEndsThenAndOnce",
             {{Do::Accept, A}, {Do::WaitFor, {}, 2}, {Do::MainEnded}},
             {"start " + A, "load " + A}},
        // A document that has spoken is under way: its page's end ends it, not the wait.
        Case{"AFrameThatReportedItsAddressWaitsForItsPage",
             {{Do::Accept, A},
              {Do::Created, A},
              {Do::Accept, B},
              {Do::WaitFor, {}, 4},
              {Do::MainEnded}},
             {"start " + A, "address " + A, "start " + B, "load " + B, "load " + A}},
        Case{"ASilentRedirectedFrameEndsOnceAtItsLastAddress",
             {{Do::Accept, A}, {Do::Redirect, B}, {Do::WaitFor, {}, 3}, {Do::MainEnded}},
             {"start " + A, "start " + B, "load " + B}}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// The main frame runs the script too, and it stays silent there: whatever the main frame's
// document does is no sub-frame's event.
TEST(SubFrameReportScript, IsSilentInTheMainFrame) {
    SubFrameTracker tracker;
    QJSEngine engine;
    engine.globalObject().setProperty("documentUrl", A);
    engine.evaluate("var logged = []; var console = { log: function (m) { logged.push(m); } };"
                    " var window = { addEventListener: function () { logged.push('listened'); } };"
                    " window.top = window; var location = { href: documentUrl };");
    const QJSValue ran = engine.evaluate(tracker.ReportScript().sourceCode());
    ASSERT_FALSE(ran.isError()) << ran.toString().toStdString();
    EXPECT_EQ(engine.globalObject().property("logged").property("length").toInt(), 0);
}

struct ConsoleCase {
    const char* name;
    // A report of the frame at A's load as the script writes it: what reaches the console.
    QString (*message)(const QString& report);
    // Where it came from; empty: the report script.
    QString sourceId = {};
};

std::ostream& operator<<(std::ostream& out, const ConsoleCase& c) {
    return out << c.name;
}

class PageConsoleOutput : public testing::TestWithParam<ConsoleCase> {};

// The frame at A, accepted and not reported, is told a message that is no report of the
// script's: nothing is sent for it, and the frame's load ends with its page's.
TEST_P(PageConsoleOutput, IsNoReport) {
    Tracked tracked;
    tracked.Run({Do::Accept, A});
    const QStringList reports = RunReportScript(tracked.Tracker().ReportScript(), A, false);
    ASSERT_EQ(reports.size(), 1);
    const QString source =
        GetParam().sourceId.isEmpty() ? tracked.ReportSource() : GetParam().sourceId;
    tracked.Tracker().ConsoleMessage(GetParam().message(reports.first()), source);
    EXPECT_EQ(tracked.Events(), QStringList{"start " + A})
        << tracked.Events().join(", ").toStdString();
    tracked.Run({Do::MainEnded});
    EXPECT_EQ(tracked.Events(), (QStringList{"start " + A, "load " + A}))
        << tracked.Events().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PageConsoleOutput,
    testing::Values(
        // The page's own script, even were it to learn the tag.
        ConsoleCase{"FromThePagesScript", [](const QString& report) { return report; },
                    "https://portal.test/Scripts/app.js"},
        ConsoleCase{"WithoutTheTag", [](const QString&) { return QString("load ") + A; }},
        ConsoleCase{"WithAGuessedTag",
                    [](const QString&) {
                        return "kestrava-frame-00000000000000000000000000000000:load " + A;
                    }},
        ConsoleCase{"WithoutAnAddress",
                    [](const QString& report) { return report.left(report.indexOf(' ')); }},
        ConsoleCase{
            "OfAnotherKind",
            [](const QString& report) { return QString(report).replace("load ", "unload "); }}),
    [](const testing::TestParamInfo<ConsoleCase>& param) { return std::string(param.param.name); });

} // namespace

// The JavaScript engine and the tracker's wait need an application object.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
