// The browser control's events and operations, in the real engine against the portal double.

#include "BuildSettings.h"
#include "base/RuntimeError.h"
#include "browser/TChromium.h"
#include "tests/support/DialogAnswers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>

#include <csignal>

namespace {
// The host is fixed at build time. Portal has no slash at its end, so each path added to it must
// begin with one.
const QString Host = KESTRAVA_PORTAL_HOST;
const QString Portal = "https://" + Host;
} // namespace

// One control in one window serves the tests in turn, and QtTest runs them in the order of their
// declaration, so the page and window left by one are what the next begins with. The control's
// handlers write each event as a line of text, and the tests wait for the line they need with the
// QTRY macros, which keep the event loop running so that the engine's events arrive.
class TChromiumTest : public QObject {
    Q_OBJECT
    QWidget window_;
    // Somewhere else for the keyboard focus to go, so that the browser can gain it anew.
    QLineEdit* elsewhere_ = nullptr;
    TChromium* chromium_ = nullptr;
    // Lines such as "start main" and an address, or "end sub", an address and a status. The tests
    // compare whole lines, so a change of wording in the handlers must be made in the tests too.
    QStringList events_;
    // The event's browser, one per event.
    QList<QWebEnginePage*> browsers_;

    static QString Kind(const TCefFrame& frame) { return frame.IsMain() ? "main" : "sub"; }

    // Adds to both lists at once, so that the same index means the same event. A test that goes on
    // to call BrowserOf must also clear both together.
    void Record(const TCefBrowser& browser, const QString& event) {
        events_ << event;
        browsers_ << browser.Page();
    }

    bool Saw(const QString& event) const { return events_.contains(event); }

    // The browser of the first such event.
    QWebEnginePage* BrowserOf(const QString& event) const {
        // Null when no such event has come, so a comparison with a real page then fails instead of
        // reading out of range.
        const qsizetype at = events_.indexOf(event);
        return at < 0 ? nullptr : browsers_.at(at);
    }

    // The events are forgotten before the load begins, so a line left by an earlier load of the
    // same address cannot end the wait. On a timeout the failure message lists all events that did
    // come.
    void LoadAndWaitFor(const QString& url, const QString& lastEvent) {
        events_.clear();
        browsers_.clear();
        chromium_->Load(url);
        QTRY_VERIFY2_WITH_TIMEOUT(Saw(lastEvent), qPrintable(events_.join('\n')), 15000);
    }

    // Returns before the code has run and gives no result; callers wait for its effect, such as a
    // new title or an event.
    void RunInPage(const QString& code) { chromium_->View()->page()->runJavaScript(code); }

    // Turns the engine's asynchronous answer into a return value by running the event loop until
    // it comes. Callers wrap booleans and null in String(...), so that they compare the page's own
    // spelling of the value.
    static QString Evaluate(QWebEnginePage* page, const QString& code) {
        QString result;
        bool done = false;
        page->runJavaScript(code, [&](const QVariant& value) {
            result = value.toString();
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return "(no answer)";
        return result;
    }

    // Takes any visible top-level window other than the test's own that holds a web view. With two
    // popups open either may be returned, so tests use it while one is open, and a null result
    // tells them that none is left on screen.
    QWebEngineView* OpenPopupView() const {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window_ && top->isVisible())
                if (auto* view = top->findChild<QWebEngineView*>())
                    return view;
        return nullptr;
    }

    // Opens the test page's popup with the events so far forgotten; the popup's view once its
    // page has loaded, or none (and the test failed).
    QWebEngineView* OpenPopupAndWaitForItsLoad(const QString& popupUrl) {
        events_.clear();
        browsers_.clear();
        // The button is in the portal's start page, which the caller must have loaded first.
        RunInPage("document.getElementById('PopupButton').click()");
        QWebEngineView* popup = nullptr;
        // The condition also assigns popup, so the view is at hand as soon as the wait succeeds.
        if (!QTest::qWaitFor([&] { return (popup = OpenPopupView()) != nullptr; }, 10000)) {
            // QFAIL returns without a value and so cannot be used in a function that returns one.
            // qFail only records the failure; the null result then tells the caller to stop.
            QTest::qFail("no popup opened", __FILE__, __LINE__);
            return nullptr;
        }
        if (!QTest::qWaitFor([&] { return Saw("end main " + popupUrl + " 200"); }, 10000)) {
            QTest::qFail(qPrintable(events_.join('\n')), __FILE__, __LINE__);
            return nullptr;
        }
        return popup;
    }

private slots:
    // Runs once before the tests. It sets the handlers before any page is loaded, so no event is
    // missed, and loads nothing itself, because the first test checks the control before its first
    // navigation.
    void initTestCase() {
        auto* layout = new QVBoxLayout(&window_);
        elsewhere_ = new QLineEdit(&window_);
        chromium_ = new TChromium(&window_);
        layout->addWidget(elsewhere_);
        layout->addWidget(chromium_);
        chromium_->OnLoadStart = [this](QObject* sender, const TCefBrowser& browser,
                                        const TCefFrame& frame) {
            // A mismatch returns from the handler before Record, so the test waiting for this
            // event fails as well.
            QCOMPARE(sender, chromium_);
            Record(browser, "start " + Kind(frame) + " " + frame.GetUrl());
        };
        chromium_->OnLoadEnd = [this](QObject*, const TCefBrowser& browser, const TCefFrame& frame,
                                      int status) {
            Record(browser,
                   "end " + Kind(frame) + " " + frame.GetUrl() + " " + QString::number(status));
        };
        chromium_->OnAddressChange = [this](QObject*, const TCefBrowser& browser,
                                            const TCefFrame& frame, const QString& url) {
            Record(browser, "address " + Kind(frame) + " " + url);
        };
        // Focus events carry no frame or address, only the browser that gained it.
        chromium_->OnGotFocus = [this](QObject*, const TCefBrowser& browser) {
            Record(browser, "focus");
        };
        window_.resize(800, 600);
        window_.show();
    }

    // Must stay ahead of every test that loads a page. Before the first navigation the control
    // still answers, with a browser that has no page and a main frame with an empty address.
    void hasNoBrowserBeforeTheFirstNavigation() {
        QVERIFY(!chromium_->Browser().Page());
        QVERIFY(chromium_->Browser().MainFrame().GetUrl().isEmpty());
    }

    // Relies on no page having been loaded so far: Loaded alone must open the blank page. Its end
    // carries 0, since no HTTP answer belongs to it.
    void opensItsDefaultBlankPageWhenLoaded() {
        events_.clear();
        chromium_->Loaded();
        QTRY_VERIFY_WITH_TIMEOUT(Saw("end main about:blank 0"), 15000);
        QCOMPARE(chromium_->Browser().MainFrame().GetUrl(), QString("about:blank"));
    }

    // An error page from the server is still a finished load: the missing page must end with 404,
    // not with the 0 of a load that failed.
    void mainFrameLoadReportsStartAddressAndEndWithTheHttpStatus_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::newRow("start page") << Portal + "/" << 200;
        QTest::newRow("page answering 404") << Portal + "/Missing/Page" << 404;
        QTest::newRow("another host") << "https://elsewhere.test/Page/x" << 200;
    }
    void mainFrameLoadReportsStartAddressAndEndWithTheHttpStatus() {
        QFETCH(QString, url);
        QFETCH(int, status);
        // The addresses in the rows must hold no percent escapes: the first arg() puts the address
        // in, and the second would take a %2 inside it for its own place.
        LoadAndWaitFor(url, QString("end main %1 %2").arg(url).arg(status));
        // Only the kind of the first event is checked, not its address, because a start names the
        // address the frame still shows.
        QVERIFY2(events_.first().startsWith("start main "), qPrintable(events_.join('\n')));
        QVERIFY2(Saw("address main " + url), qPrintable(events_.join('\n')));
        QCOMPARE(chromium_->Browser().MainFrame().GetUrl(), url);
        // Each event of the load must have come with the control's own browser: the count of its
        // page equals the number of all events.
        QCOMPARE(browsers_.count(chromium_->Browser().Page()), browsers_.size());
    }

    void failedLoadsEndWithoutAnHttpStatus_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("certificate refused") << "https://badcert.test/";
        QTest::newRow("name not resolved") << "https://nowhere.test/";
    }
    // A refused certificate and an unknown name both still send an end event, with 0 in place of a
    // status, so a program waiting for the end is not left hanging.
    void failedLoadsEndWithoutAnHttpStatus() {
        QFETCH(QString, url);
        LoadAndWaitFor(url, "end main " + url + " 0");
        QVERIFY(events_.filter(QRegularExpression(" 200$")).isEmpty());
    }

    void subFramesReportTheirOwnStartAddressAndEnd_data() {
        QTest::addColumn<QString>("frameUrl");
        QTest::newRow("same host") << Portal + "/Admin/Home";
        QTest::newRow("another host") << "https://elsewhere.test/Admin/Home";
    }
    void subFramesReportTheirOwnStartAddressAndEnd() {
        QFETCH(QString, frameUrl);
        // The frame's address travels as one query value, so its colons and slashes are escaped.
        // The sub-frame events must still show it unescaped.
        const QString page = Portal + "/Frame?src=" + QUrl::toPercentEncoding(frameUrl);
        LoadAndWaitFor(page, "end main " + page + " 200");
        // A sub-frame's end has 0 even when the frame loaded well. It is waited for apart from the
        // page's end, since it may come after it.
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("end sub " + frameUrl + " 0"), qPrintable(events_.join('\n')),
                                  10000);
        QVERIFY(Saw("start sub " + frameUrl));
        QVERIFY(Saw("address sub " + frameUrl));
        // The main frame keeps its own address.
        QCOMPARE(chromium_->Browser().MainFrame().GetUrl(), page);
    }

    // With the frames' report script taken out of the page, as it was missing in some first
    // documents of a new render process, the engine's own word on the frame's navigation ends
    // its load; with the script, its report does. Either way once.
    void subFramesEndOnceAlsoWithoutTheirReport_data() {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("src");
        QTest::addColumn<bool>("addedLater");
        QTest::addColumn<QString>("frameUrl");
        for (const bool reported : {true, false}) {
            const char* how = reported ? "reported" : "unreported";
            // src is what the frame is given, and frameUrl is the address at which its one end is
            // expected. The two differ where a redirect lies between: the frame sent to /Redirect
            // must end as /Admin/Home. Every row runs once with the report script and once
            // without.
            QTest::addRow("%s, with its page", how)
                << reported << Portal + "/Admin/Home" << false << Portal + "/Admin/Home";
            QTest::addRow("%s, on another host", how)
                << reported << "https://elsewhere.test/Admin/Home" << false
                << "https://elsewhere.test/Admin/Home";
            QTest::addRow("%s, redirected there", how)
                << reported << "/Redirect?to=/Admin/Home" << false << Portal + "/Admin/Home";
            QTest::addRow("%s, added later", how)
                << reported << "/Admin/Home" << true << Portal + "/Admin/Home";
            // Its report, if any, comes well after the program stopped waiting for it.
            QTest::addRow("%s, answered 3 s late", how)
                << reported << "/Admin/Home?delay_ms=3000" << false
                << Portal + "/Admin/Home?delay_ms=3000";
            // The address it was sent to, a rule's, never ends a load.
            QTest::addRow("%s, redirected away", how)
                << reported << "/Redirect?to=/Page/plain&from=Admin/Home" << false
                << Portal + "/Page/plain";
        }
    }
    void subFramesEndOnceAlsoWithoutTheirReport() {
        QFETCH(bool, reported);
        QFETCH(QString, src);
        QFETCH(bool, addedLater);
        QFETCH(QString, frameUrl);
        QWebEnginePage* page = chromium_->View()->page();
        const QList<QWebEngineScript> found = page->scripts().find("kestrava-frame-report");
        // Exactly one script of this name must be there; with a second one, removing the first
        // would leave the frames reporting.
        QCOMPARE(found.size(), 1);
        if (!reported)
            page->scripts().remove(found.first());
        // Puts the script back however the test is left, also when a failed check returns early.
        // Otherwise the next row would find no script and fail at the count above.
        const auto restore = qScopeGuard([&] {
            if (!reported)
                page->scripts().insert(found.first());
        });

        const QString ended = "end sub " + frameUrl + " 0";
        // Two ways to get the frame: added by script to a page that has already ended, or written
        // in the page's own document. In the first, src stands between single quotes in the code
        // and so must not contain one.
        if (addedLater) {
            LoadAndWaitFor(Portal + "/Page/host", "end main " + Portal + "/Page/host 200");
            RunInPage("var frame = document.createElement('iframe'); frame.src = '" + src +
                      "'; document.body.appendChild(frame);");
        } else {
            const QString framed = Portal + "/Frame?src=" + QUrl::toPercentEncoding(src);
            LoadAndWaitFor(framed, "end main " + framed + " 200");
        }
        // The wait has to outlast the row whose answer is held back for 3 seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(Saw(ended), qPrintable(events_.join('\n')), 10000);
        // The address event comes from the report script alone, so it must be there in the
        // reported rows and missing in the others. This also proves that removing the script took
        // effect.
        QCOMPARE(Saw("address sub " + frameUrl), reported);
        // Unreported, a frame of the page's own document ends before the page does, so that a
        // handler of the page's end sees its frames ended.
        if (!reported && !addedLater)
            QVERIFY2(events_.indexOf(ended) < events_.indexOf(QRegularExpression("^end main .*")),
                     qPrintable(events_.join('\n')));
        // Well past the frame's report and the engine's word: the next page's load end.
        chromium_->Load(Portal + "/Page/marker");
        // Waited for without LoadAndWaitFor, which would clear the events that are counted next.
        QTRY_VERIFY_WITH_TIMEOUT(Saw("end main " + Portal + "/Page/marker 200"), 15000);
        QCOMPARE(events_.count(ended), 1);
        // No other sub-frame end may have come under any address. In the row redirected away, an
        // end at the address first asked for would show up here.
        QCOMPARE(events_.filter(QRegularExpression("^end sub ")), QStringList{ended});
    }

    // A frame whose load was under way when the render process died went with its document: the
    // page brought back by the recovery does not end it.
    void aSubFramePendingWhenTheRendererDiesEndsNever() {
        const QString host = Portal + "/Page/host-killed";
        // The answer is held back for 10 seconds, so the frame is still loading when its process
        // is killed.
        const QString frameUrl = Portal + "/Page/pending?delay_ms=10000";
        LoadAndWaitFor(host, "end main " + host + " 200");
        RunInPage("var frame = document.createElement('iframe'); frame.src = '" + frameUrl +
                  "'; document.body.appendChild(frame);");
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("start sub " + frameUrl), qPrintable(events_.join('\n')),
                                  10000);
        const qint64 renderer = chromium_->View()->page()->renderProcessPid();
        // kill() with 0 would signal the test's whole process group, and with -1 every process it
        // may signal, so the number must be a real process before it is used.
        QVERIFY(renderer > 0);
        // Without this the wait below would be met at once by the page's first load instead of its
        // reload.
        events_.clear();
        browsers_.clear();
        QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
        // The recovery's reload of the page, then another page well after it.
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("end main " + host + " 200"), qPrintable(events_.join('\n')),
                                  15000);
        chromium_->Load(Portal + "/Page/marker");
        QTRY_VERIFY_WITH_TIMEOUT(Saw("end main " + Portal + "/Page/marker 200"), 15000);
        QVERIFY2(events_.filter(QRegularExpression("^end sub ")).isEmpty(),
                 qPrintable(events_.join('\n')));
    }

    // The new title shows that the code ran in the main frame. The same call on a sub-frame must
    // raise an error rather than quietly do nothing or run in the main frame.
    void runsScriptsInTheMainFrameOnly() {
        LoadAndWaitFor(Portal + "/Page/script", "end main " + Portal + "/Page/script 200");
        chromium_->Browser().MainFrame().ExecuteJavaScript("document.title = 'çalıştı';", "", 0);
        QTRY_COMPARE_WITH_TIMEOUT(chromium_->View()->title(), QString("çalıştı"), 5000);
        QVERIFY_THROWS_EXCEPTION(ERuntimeError, TCefFrame::SubFrameOf(chromium_->Browser().Page(),
                                                                      Portal + "/Admin/Home")
                                                    .ExecuteJavaScript("1", "", 0));
    }

    void reportsFocusEachTimeTheBrowserGainsIt() {
        // The focus starts outside the browser, since giving it to a widget that already has it
        // sends no event. The events are cleared only once it is there, so the counts below are
        // exact: one after the first gain, two after the second.
        elsewhere_->setFocus();
        QTRY_VERIFY(elsewhere_->hasFocus());
        events_.clear();
        chromium_->setFocus();
        QTRY_COMPARE(events_.count("focus"), 1);
        elsewhere_->setFocus();
        QTRY_VERIFY(elsewhere_->hasFocus());
        chromium_->setFocus();
        QTRY_COMPARE(events_.count("focus"), 2);
    }

    void printsThePageThroughThePrintDialogToAPdfFile() {
        LoadAndWaitFor(Portal + "/", "end main " + Portal + "/ 200");
        QTemporaryDir folder;
        const QString pdf = folder.filePath("makbuz.pdf");
        bool offeredAFile = false;
        // Runs while the print dialog is open. "filename" is the object name of the file field in
        // Qt's own print dialog; offeredAFile records that this dialog, and not another, was the
        // one shown.
        DialogAnswers dialogs({[&](QWidget* dialog) {
            auto* fileName = dialog->findChild<QLineEdit*>("filename");
            offeredAFile = qobject_cast<QPrintDialog*>(dialog) && fileName;
            if (fileName)
                fileName->setText(pdf);
            // Queued, so that the dialog closes from its own event loop after this function has
            // returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }});
        RunInPage("document.getElementById('PrintButton').click()");
        // Printing goes on after the dialog has closed, so the file is waited for. It may have a
        // size before its header can be read, hence the second wait below; peek leaves the
        // position alone, so each try reads from the start.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, 20000);
        QVERIFY(offeredAFile);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTRY_VERIFY_WITH_TIMEOUT(file.peek(5) == "%PDF-", 5000);
    }

    void popupsOpenInTheirOwnWindowShareTheSessionAndClose_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("hasOpener");
        QTest::newRow("window.open") << "document.getElementById('PopupButton').click()"
                                     << "true";
        // Links with target="_blank" imply rel="noopener" in Chromium, as in every browser.
        QTest::newRow("target _blank") << "document.getElementById('PopupLink').click()"
                                       << "false";
    }
    void popupsOpenInTheirOwnWindowShareTheSessionAndClose() {
        QFETCH(QString, opener);
        QFETCH(QString, hasOpener);
        LoadAndWaitFor(Portal + "/", "end main " + Portal + "/ 200");
        // Set in the main window before the popup opens. The popup can read the cookie only if
        // both use one session.
        RunInPage("document.cookie = 'oturum=42; path=/'");
        RunInPage(opener);
        QWebEngineView* popup = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((popup = OpenPopupView()), 10000);
        // A new popup's view exists before its page does, so the test waits for the address and
        // then for the load's end before asking the page anything.
        QTRY_COMPARE_WITH_TIMEOUT(popup->url().path(), QString("/Popup"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(popup->page()->isLoading(), false, 10000);
        QCOMPARE(Evaluate(popup->page(), "String(window.opener !== null)"), hasOpener);
        QCOMPARE(Evaluate(popup->page(), "document.cookie"), QString("oturum=42"));
        QVERIFY(popup->window() != &window_);

        // Becomes null only when the window is deleted, so the last check proves that
        // window.close() destroyed the window and did not merely hide it.
        QPointer<QWidget> popupWindow = popup->window();
        popup->page()->runJavaScript("window.close()");
        QTRY_VERIFY_WITH_TIMEOUT(popupWindow.isNull(), 10000);
    }

    void eventsOfPopupsAndTheirPopupsComeWithTheirOwnBrowser() {
        LoadAndWaitFor(Portal + "/", "end main " + Portal + "/ 200");
        const QString popupUrl = Portal + "/Popup";
        QWebEngineView* const popup = OpenPopupAndWaitForItsLoad(popupUrl);
        if (!popup)
            return;
        // The popup's events go to the same handlers as the main window's; only the browser given
        // with them tells the two apart.
        for (const QString& event : {"start main " + popupUrl, "address main " + popupUrl,
                                     "end main " + popupUrl + " 200"})
            QCOMPARE(BrowserOf(event), popup->page());

        // A sub-frame in the popup, and a popup of the popup.
        const QString frameUrl = Portal + "/Admin/Home";
        const QString framePage = Portal + "/Frame?src=" + QUrl::toPercentEncoding(frameUrl);
        popup->page()->runJavaScript("location.href = '" + framePage + "'");
        // The frame's load end and its page's arrive in either order.
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("end sub " + frameUrl + " 0") &&
                                      Saw("end main " + framePage + " 200"),
                                  qPrintable(events_.join('\n')), 10000);
        QCOMPARE(BrowserOf("end sub " + frameUrl + " 0"), popup->page());
        QCOMPARE(BrowserOf("end main " + framePage + " 200"), popup->page());
        const QString secondUrl = Portal + "/Page/second";
        popup->page()->runJavaScript("window.open('" + secondUrl + "')");
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("end main " + secondUrl + " 200"),
                                  qPrintable(events_.join('\n')), 10000);
        // With two popups open, OpenPopupView could return either, so the second one's page is
        // taken from its own load event. It must be neither the first popup's page nor the
        // control's.
        QWebEnginePage* second = BrowserOf("end main " + secondUrl + " 200");
        QVERIFY(second && second != popup->page() && second != chromium_->Browser().Page());

        // Focus moving into the popup's view is the popup browser's.
        events_.clear();
        browsers_.clear();
        // A view gains the keyboard focus only in the active window, so the popup is activated
        // first.
        popup->window()->activateWindow();
        popup->setFocus();
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("focus"), qPrintable(events_.join('\n')), 10000);
        QCOMPARE(BrowserOf("focus"), popup->page());

        // Both popups must be gone before the next test, because OpenPopupView would take a
        // leftover one for the popup that test opens.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window_ && top->findChild<QWebEngineView*>())
                top->close();
        QTRY_VERIFY_WITH_TIMEOUT(!OpenPopupView(), 10000);
    }

    // The control's own page says that its main frame moved, and that its load ended, right
    // after the event's handler has run for it; a popup's page says neither.
    void ownPageMovesAndEndsRightAfterTheHandlers() {
        // The signals are written into the same list as the handlers' events, with an empty
        // browser, so that their order can be read from neighbouring lines.
        const QMetaObject::Connection moved = connect(chromium_, &TChromium::MainFrameMoved, this,
                                                      [this] { Record(TCefBrowser(), "moved"); });
        const QMetaObject::Connection ended = connect(chromium_, &TChromium::LoadEnded, this,
                                                      [this] { Record(TCefBrowser(), "ended"); });
        // Off the start page and back, so that both loads change the address.
        for (const QString& url : {Portal + "/Page/kasa", Portal + "/"}) {
            LoadAndWaitFor(url, "end main " + url + " 200");
            QTRY_VERIFY2_WITH_TIMEOUT(Saw("ended"), qPrintable(events_.join('\n')), 10000);
            // A load's start names the address the frame still shows.
            QVERIFY2(!events_.filter(QRegularExpression("^start main ")).isEmpty(),
                     qPrintable(events_.join('\n')));
            for (const QString& event : {"address main " + url, "end main " + url + " 200"})
                QVERIFY2(events_.contains(event), qPrintable(events_.join('\n')));
            // Checks the order in both directions. A start or address must be followed at once by
            // "moved" and an end by "ended", and neither signal may stand without a main-frame
            // event before it. A good run reads start, moved, address, moved, end, ended.
            for (qsizetype i = 0; i < events_.size(); ++i) {
                const QString& event = events_[i];
                // Past the last line this gives an empty string, so a missing signal at the end of
                // the list fails the check.
                const QString next = events_.value(i + 1);
                if (event.startsWith("start main ") || event.startsWith("address main "))
                    QVERIFY2(next == "moved", qPrintable(events_.join('\n')));
                else if (event.startsWith("end main "))
                    QVERIFY2(next == "ended", qPrintable(events_.join('\n')));
                else if (event == "moved" || event == "ended")
                    QVERIFY2(i > 0 && events_[i - 1].contains(" main "),
                             qPrintable(events_.join('\n')));
            }
        }

        const QString popupUrl = Portal + "/Popup";
        // The helper clears the events first, so the check below sees only what came while the
        // popup opened and loaded.
        QWebEngineView* const popup = OpenPopupAndWaitForItsLoad(popupUrl);
        if (!popup)
            return;
        QVERIFY2(!Saw("moved") && !Saw("ended"), qPrintable(events_.join('\n')));

        // The control lives on through the remaining tests, whose event lists should hold no
        // signal lines.
        disconnect(moved);
        disconnect(ended);
        popup->window()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!OpenPopupView(), 10000);
    }

    void popupsAskAndPrintLikeTheMainWindow() {
        LoadAndWaitFor(Portal + "/", "end main " + Portal + "/ 200");
        RunInPage("document.getElementById('PopupButton').click()");
        QWebEngineView* popup = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((popup = OpenPopupView()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(popup->url().path(), QString("/Popup"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(popup->page()->isLoading(), false, 10000);

        {
            // The parent is noted while the dialog is open, since the dialog may be gone once it
            // is answered. It must be the popup's window, so that the question appears over the
            // page that asks and not over the main window.
            QWidget* owner = nullptr;
            DialogAnswers asked({[&](QWidget* dialog) {
                owner = dialog->parentWidget();
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }});
            // confirm() holds the script until the dialog is answered, so the title "true" shows
            // both that the answer reached the page and that the script went on.
            popup->page()->runJavaScript("document.title = String(confirm('Onaylıyor musunuz?'))");
            QTRY_COMPARE_WITH_TIMEOUT(popup->title(), QString("true"), 10000);
            QCOMPARE(asked.seen.size(), 1);
            QCOMPARE(asked.seen.first().title, Host + " diyor ki");
            QCOMPARE(owner, popup->window());
        }

        QTemporaryDir folder;
        const QString pdf = folder.filePath("popup.pdf");
        // The popup has to go through the same Qt print dialog as the main window. The class name
        // checked below tells it from any other box that could have been accepted.
        DialogAnswers printed({[&](QWidget* dialog) {
            if (auto* fileName = dialog->findChild<QLineEdit*>("filename"))
                fileName->setText(pdf);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }});
        popup->page()->runJavaScript("window.print()");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, 20000);
        QCOMPARE(printed.seen.first().className, QString("QPrintDialog"));

        QPointer<QWidget> popupWindow = popup->window();
        popupWindow->close();
        QTRY_VERIFY_WITH_TIMEOUT(popupWindow.isNull(), 10000);
    }

    // Each script sets the title after its dialog has closed, which makes the title the proof of
    // the answer: a fixed word after an alert, the result itself for confirm and prompt. An empty
    // answer means that nothing is typed.
    void javaScriptDialogsAskTheUser_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        QTest::newRow("alert") << "alert('Merhaba'); document.title = 'bitti'"
                               << ""
                               << "bitti";
        QTest::newRow("confirm") << "document.title = String(confirm('Emin misiniz?'))"
                                 << ""
                                 << "true";
        QTest::newRow("prompt") << "document.title = prompt('Adınız?', '')"
                                << "Ayşe"
                                << "Ayşe";
    }
    void javaScriptDialogsAskTheUser() {
        QFETCH(QString, script);
        QFETCH(QString, answer);
        QFETCH(QString, title);
        LoadAndWaitFor(Portal + "/Page/dialogs", "end main " + Portal + "/Page/dialogs 200");
        bool answered = false;
        DialogAnswers dialogs({[&](QWidget* dialog) {
            if (auto* input = dialog->findChild<QLineEdit*>(); input && !answer.isEmpty())
                input->setText(answer);
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            // A dialog without a button box gives an empty list, so nothing is clicked and
            // answered stays false.
            for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                    answered = true;
                }
        }});
        RunInPage(script);
        QTRY_COMPARE_WITH_TIMEOUT(chromium_->View()->title(), title, 10000);
        QVERIFY(answered);
    }

    // A page that asks before it is left, touched by the user first: the engine asks only then.
    void OpenPageThatAsksBeforeLeaving(const QString& path) {
        LoadAndWaitFor(Portal + path, "end main " + Portal + path + " 200");
        AskBeforeLeaving(chromium_->View());
    }

    // QtTest runs only slots without parameters as tests, so this helper and its neighbours can
    // stand among the slots. A helper without parameters would be run as a test.
    static void AskBeforeLeaving(QWebEngineView* view) {
        QWebEnginePage* page = view->page();
        page->runJavaScript("window.onbeforeunload = function (event) {"
                            " event.preventDefault(); event.returnValue = ''; };");
        // The web view passes its input to a child widget, its focus proxy. A click sent to the
        // view itself would not reach the page and would not count as the user's touch.
        QWidget* input = view->focusProxy();
        QTest::mouseClick(input, Qt::LeftButton, {},
                          QPoint(input->width() / 2, input->height() - 10));
        // The click reaches the render process some time later. Leaving the page before then would
        // bring no question, so the test waits until the page itself says it was touched.
        QTRY_COMPARE_WITH_TIMEOUT(Evaluate(page, "String(navigator.userActivation.hasBeenActive)"),
                                  QString("true"), 10000);
    }

    // Finds the button by its role rather than its text, so the texts can be checked apart from
    // it. The click is queued and runs once the answering function has returned.
    static void Answer(QWidget* dialog, QDialogButtonBox::ButtonRole role) {
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>())
            if (buttons->buttonRole(button) == role)
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }

    void asksInTurkishBeforeTheCashierLeavesAPage() {
        OpenPageThatAsksBeforeLeaving("/Page/leave");
        QWebEnginePage* page = chromium_->View()->page();
        QStringList texts, buttons;
        // One answer for each question in turn: the first notes the texts and stays, the second
        // leaves.
        DialogAnswers asked(
            {[&](QWidget* dialog) {
                 for (auto* label : dialog->findChildren<QLabel*>())
                     texts << label->text();
                 for (auto* button : dialog->findChildren<QPushButton*>())
                     buttons << button->text();
                 Answer(dialog, QDialogButtonBox::RejectRole);
             },
             [&](QWidget* dialog) { Answer(dialog, QDialogButtonBox::AcceptRole); }});
        events_.clear();
        // A reload through the page's action counts as the cashier's own and may be held by the
        // question, unlike a load through the control.
        page->triggerAction(QWebEnginePage::Reload);
        QTRY_COMPARE_WITH_TIMEOUT(asked.seen.size(), 1, 10000);
        QCOMPARE(asked.seen[0].title, QString("Sayfadan ayrılıyorsunuz"));
        QCOMPARE(texts, QStringList{"Bu sayfadan ayrılmak istiyor musunuz? Yaptığınız "
                                    "değişiklikler kaydedilmemiş olabilir."});
        QCOMPARE(buttons, (QStringList{"Ayrıl", "Kal"}));
        // "Kal" kept the page: the same document, with its handler, asks again; "Ayrıl" leaves.
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        // An answer from the page shows that it is still alive and runs scripts after the refused
        // reload.
        QCOMPARE(Evaluate(page, "'still here'"), QString("still here"));
        page->triggerAction(QWebEnginePage::Reload);
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("end main " + Portal + "/Page/leave 200"),
                                  qPrintable(events_.join('\n')), 15000);
        QCOMPARE(asked.seen.size(), 2);
        // The events were cleared before the first reload, so this counts both: the refused one
        // must have started no load, the accepted one exactly one.
        QCOMPARE(events_.filter(QRegularExpression("^start main ")).size(), 1);
    }

    // The page has a leave handler and has been touched, so a reload by the cashier would be asked
    // about. A load through the control must go through without the question.
    void theProgramsOwnNavigationIsNeverHeldByTheLeaveQuestion() {
        OpenPageThatAsksBeforeLeaving("/Page/leave-own");
        // A box would be answered "Kal", and the load would never end.
        DialogAnswers stay({});
        LoadAndWaitFor(Portal + "/Page/after", "end main " + Portal + "/Page/after 200");
        QCOMPARE(stay.seen.size(), 0);
    }

    void aPageWhoseDialogsAreBlockedIsLeftAndTheNextDocumentMayAskAgain() {
        OpenPageThatAsksBeforeLeaving("/Page/blocked");
        QWebEnginePage* page = chromium_->View()->page();
        {
            // The loop calls alert four times: the boxes for 0 and 1 are closed with OK, the one
            // for 2 has its check box ticked, and the call for 3 must return without a box. That
            // makes three boxes seen, and the title shows that the script still ran to its end.
            DialogAnswers answers({DialogAnswers::Ok(), DialogAnswers::Ok(), [](QWidget* dialog) {
                                       auto* block = dialog->findChild<QCheckBox*>();
                                       QVERIFY(block);
                                       block->setChecked(true);
                                       Answer(dialog, QDialogButtonBox::AcceptRole);
                                   }});
            RunInPage("for (var i = 0; i < 4; ++i) alert('döngü ' + i);"
                      " document.title = 'engellendi';");
            QTRY_COMPARE_WITH_TIMEOUT(chromium_->View()->title(), QString("engellendi"), 15000);
            QCOMPARE(answers.seen.size(), 3);
        }
        {
            // The cashier's own reload: no box holds the page.
            DialogAnswers stay({});
            // The same address has already ended once with 200, so the old line must go before the
            // wait for the reload.
            events_.clear();
            page->triggerAction(QWebEnginePage::Reload);
            QTRY_VERIFY2_WITH_TIMEOUT(Saw("end main " + Portal + "/Page/blocked 200"),
                                      qPrintable(events_.join('\n')), 15000);
            QCOMPARE(stay.seen.size(), 0);
        }
        // The new document's dialogs open again.
        DialogAnswers again({DialogAnswers::Ok()});
        RunInPage("alert('yeni belge'); document.title = 'yeniden';");
        QTRY_COMPARE_WITH_TIMEOUT(chromium_->View()->title(), QString("yeniden"), 15000);
        // The block belongs to the document that was blocked, not to the page object: after the
        // reload one alert opens one box.
        QCOMPARE(again.seen.size(), 1);
    }

    // A close of a popup that the window system asks for reaches its page's leave question,
    // however the platform sends it: X11's window manager sends a spontaneous close event,
    // Wayland's compositor a close of the window, which Qt delivers as the program's own close().
    void aCloseOfAPopupsWindowAsksItsPage_data() {
        QTest::addColumn<QDialogButtonBox::ButtonRole>("answer");
        QTest::addColumn<bool>("stays");
        QTest::newRow("Kal") << QDialogButtonBox::RejectRole << true;
        QTest::newRow("Ayrıl") << QDialogButtonBox::AcceptRole << false;
    }
    void aCloseOfAPopupsWindowAsksItsPage() {
        QFETCH(QDialogButtonBox::ButtonRole, answer);
        QFETCH(bool, stays);
        LoadAndWaitFor(Portal + "/", "end main " + Portal + "/ 200");
        QWebEngineView* view = OpenPopupAndWaitForItsLoad(Portal + "/Popup");
        if (!view)
            return;
        // The window must be on screen before the click that touches the page is sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        AskBeforeLeaving(view);

        QPointer<QWidget> popup = view->window();
        DialogAnswers asked({[answer](QWidget* dialog) { Answer(dialog, answer); }});
        // Closes the QWindow beneath the widget rather than calling the widget's close(), which is
        // the way a close from the window system comes in.
        popup->windowHandle()->close();
        QTRY_COMPARE_WITH_TIMEOUT(asked.seen.size(), 1, 10000);
        QCOMPARE(asked.seen[0].title, QString("Sayfadan ayrılıyorsunuz"));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        // After "Kal" the window must still be visible and its page must still answer. After
        // "Ayrıl" there is nothing left to do but wait for the window to go.
        if (stays) {
            QVERIFY(popup && popup->isVisible());
            QCOMPARE(Evaluate(view->page(), "'still here'"), QString("still here"));
            // Takes the handler away, so that the close below brings no second question. The
            // assignment's own value, null, comes back as text and confirms that it has run.
            QCOMPARE(Evaluate(view->page(), "String(window.onbeforeunload = null)"),
                     QString("null"));
            popup->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 10000);
    }

    void refusesToMakeABrowserWithoutItsRuntime() {
        // A second control, because the shared one already has its browser. As a local it is
        // destroyed before window_, its parent.
        TChromium other(&window_);
        // Points Qt WebEngine at a helper program that does not exist. The error must name this
        // path, so that whoever reads it knows which file is missing.
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        try {
            other.Load("about:blank");
            QFAIL("no error raised");
        } catch (const ERuntimeError& error) {
            QVERIFY2(error.Message().contains("/nonexistent/QtWebEngineProcess"),
                     qPrintable(error.Message()));
        }
        // The variable holds for the whole process, so it is removed again for whatever starts a
        // browser afterwards.
        qunsetenv("QTWEBENGINEPROCESS_PATH");
        // The refused load must leave the control as it was before its first navigation, without a
        // page.
        QVERIFY(!other.Browser().Page());
    }
};

int main(int argc, char* argv[]) {
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Made after the application, because its window_ is a widget and needs one; as the later
    // local it is also destroyed first.
    TChromiumTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_TChromium.moc"
