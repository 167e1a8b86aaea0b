// The browser control's events and operations, in the real engine against the portal double.

#include "BuildSettings.h"
#include "platform/RuntimeError.h"
#include "platform/TChromium.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtTest>

namespace {
const QString Host = KESTRAVA_PORTAL_HOST;
const QString Portal = "https://" + Host;
} // namespace

// One window and one control serve the whole run, and Qt Test calls the slots in the order they
// are declared, so the cases about the state before a first load must stay at the top. The
// callbacks turn each event into a line of text in events_, and the cases wait for those lines or
// search them.
class TChromiumTest : public QObject {
    Q_OBJECT
    QWidget window_;
    // Takes the keyboard focus away from the browser, so that handing it back is a real gain.
    QLineEdit* elsewhere_ = nullptr;
    TChromium* chromium_ = nullptr;
    // One line per event, such as "end main about:blank 0": the event, the kind of frame, the
    // address and, for an end, the status.
    QStringList events_;

    static QString Kind(const TCefFrame& frame) { return frame.IsMain() ? "main" : "sub"; }

    bool Saw(const QString& event) const { return events_.contains(event); }

    // Clears the record first, so that a line left by an earlier load cannot satisfy the wait. The
    // wait keeps the event loop running, which lets the engine deliver its events, and prints the
    // recorded lines if lastEvent has not come within 15 seconds.
    void LoadAndWaitFor(const QString& url, const QString& lastEvent) {
        events_.clear();
        chromium_->Load(url);
        QTRY_VERIFY2_WITH_TIMEOUT(Saw(lastEvent), qPrintable(events_.join('\n')), 15000);
    }

private slots:
    void initTestCase() {
        auto* layout = new QVBoxLayout(&window_);
        elsewhere_ = new QLineEdit(&window_);
        chromium_ = new TChromium(&window_);
        layout->addWidget(elsewhere_);
        layout->addWidget(chromium_);
        // Each start event of the run also checks that it names this control and the page the
        // control has at that moment.
        chromium_->OnLoadStart = [this](QObject* sender, const TCefBrowser& browser,
                                        const TCefFrame& frame) {
            QCOMPARE(sender, chromium_);
            QCOMPARE(browser.Page(), chromium_->Browser().Page());
            events_ << "start " + Kind(frame) + " " + frame.GetUrl();
        };
        chromium_->OnLoadEnd = [this](QObject*, const TCefBrowser&, const TCefFrame& frame,
                                      int status) {
            events_ << "end " + Kind(frame) + " " + frame.GetUrl() + " " + QString::number(status);
        };
        chromium_->OnAddressChange = [this](QObject*, const TCefBrowser&, const TCefFrame& frame,
                                            const QString& url) {
            events_ << "address " + Kind(frame) + " " + url;
        };
        chromium_->OnGotFocus = [this](QObject*, const TCefBrowser&) { events_ << "focus"; };
        window_.resize(800, 600);
        window_.show();
    }

    // Browser() and MainFrame() must already be usable before there is a page: the first then
    // gives a null Page(), the second an empty address.
    void hasNoBrowserBeforeTheFirstNavigation() {
        QVERIFY(!chromium_->Browser().Page());
        QVERIFY(chromium_->Browser().MainFrame().GetUrl().isEmpty());
    }

    void opensItsDefaultBlankPageWhenLoaded() {
        events_.clear();
        chromium_->Loaded();
        // The blank page is not fetched over HTTP, so its end is expected with status 0.
        QTRY_VERIFY_WITH_TIMEOUT(Saw("end main about:blank 0"), 15000);
        QCOMPARE(chromium_->Browser().MainFrame().GetUrl(), QString("about:blank"));
    }

    // Qt Test pairs a slot ending in _data with the case of the same name and runs that case once
    // for each row.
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
        // The wait ends at the end line with the right status. The start and address lines are
        // then checked without further waiting, so they must have been recorded by that time.
        LoadAndWaitFor(url, QString("end main %1 %2").arg(url).arg(status));
        QVERIFY2(events_.first().startsWith("start main "), qPrintable(events_.join('\n')));
        QVERIFY2(Saw("address main " + url), qPrintable(events_.join('\n')));
        QCOMPARE(chromium_->Browser().MainFrame().GetUrl(), url);
    }

    void failedLoadsEndWithoutAnHttpStatus_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("certificate refused") << "https://badcert.test/";
        QTest::newRow("name not resolved") << "https://nowhere.test/";
    }
    // The end line must name the address that was asked for, even though no page came from it,
    // with 0 in place of an HTTP status. The filter then rules out a line ending in 200, which an
    // error page shown instead might otherwise add.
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
        // Encoding turns the ':' and '/' of the inner address into percent escapes, so that it
        // travels as a single query value. The page's own address keeps those escapes in the
        // expected lines.
        const QString page = Portal + "/Frame?src=" + QUrl::toPercentEncoding(frameUrl);
        LoadAndWaitFor(page, "end main " + page + " 200");
        // The sub frame may finish after the main frame, so its end needs a wait of its own. The
        // status expected for it is 0 on both hosts, unlike the 200 of the page around it.
        QTRY_VERIFY2_WITH_TIMEOUT(Saw("end sub " + frameUrl + " 0"), qPrintable(events_.join('\n')),
                                  10000);
        QVERIFY(Saw("start sub " + frameUrl));
        QVERIFY(Saw("address sub " + frameUrl));
        // The main frame keeps its own address.
        QCOMPARE(chromium_->Browser().MainFrame().GetUrl(), page);
    }

    void runsScriptsInTheMainFrameOnly() {
        LoadAndWaitFor(Portal + "/Page/script", "end main " + Portal + "/Page/script 200");
        chromium_->Browser().MainFrame().ExecuteJavaScript("document.title = 'çalıştı';", "", 0);
        // The script's effect is read back through the page title, which changes some time after
        // the call, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(chromium_->View()->title(), QString("çalıştı"), 5000);
        QVERIFY_THROWS_EXCEPTION(ERuntimeError, TCefFrame::SubFrameOf(chromium_->Browser().Page(),
                                                                      Portal + "/Admin/Home")
                                                    .ExecuteJavaScript("1", "", 0));
    }

    // The other field takes the focus before the record is cleared, so the count starts from a
    // browser without focus. The second round does not clear it: a count of 2 shows one event per
    // gain rather than just one for the first.
    void reportsFocusEachTimeTheBrowserGainsIt() {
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

    void refusesToMakeABrowserWithoutItsRuntime() {
        // A control of its own is needed, because chromium_ already has a browser by now.
        TChromium other(&window_);
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        try {
            other.Load("about:blank");
            QFAIL("no error raised");
        } catch (const ERuntimeError& error) {
            QVERIFY2(error.Message().contains("/nonexistent/QtWebEngineProcess"),
                     qPrintable(error.Message()));
        }
        qunsetenv("QTWEBENGINEPROCESS_PATH");
        QVERIFY(!other.Browser().Page());
    }
};

int main(int argc, char* argv[]) {
    // Qt reads this attribute while it constructs the application object, so it must be set before
    // that.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    TChromiumTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_TChromium.moc"
