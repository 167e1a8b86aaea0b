// The menu a right-click opens over a page, in the real engine against the portal double: what
// it offers where, that its commands are the page's own, and that nothing of the engine's own
// menu (saving the page, its source, a link elsewhere) is left.

#include "BuildSettings.h"
#include "browser/TChromium.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtTest>

namespace {

const QString Portal = QString("https://") + KESTRAVA_PORTAL_HOST;
// Every word the menu may say; the engine's own menu says none of them.
const QStringList Offered = {"Geri", "İleri", "Yenile", "Kes", "Kopyala", "Yapıştır", "Tümünü seç"};

// The double's log, at the address and with the certificate that the GUI session gives.
class PortalLog {
public:
    PortalLog() : control_(qEnvironmentVariable("KESTRAVA_DOUBLE_CONTROL")) {
        tls_.setCaCertificates(
            QSslCertificate::fromPath(qEnvironmentVariable("KESTRAVA_DOUBLE_CERT")));
    }

    qint64 LastSeq() { return Get("/__double/log").value("last_seq").toInteger(); }

    // "METHOD path" of every request for a page of the portal since then (its script aside).
    QStringList Requests(qint64 since) {
        QStringList requests;
        for (const QJsonValue& entry :
             Get(QString("/__double/log?since=%1").arg(since)).value("log").toArray())
            if (entry["type"] == "request" && !entry["path"].toString().startsWith("/js/"))
                requests << entry["method"].toString() + " " + entry["path"].toString();
        return requests;
    }

private:
    QJsonObject Get(const QString& path) {
        QNetworkRequest request(QUrl(control_ + path));
        request.setSslConfiguration(tls_);
        request.setTransferTimeout(5'000);
        QNetworkReply* reply = network_.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    QString control_;
    QSslConfiguration tls_ = QSslConfiguration::defaultConfiguration();
    QNetworkAccessManager network_;
};

// A field, a line of text and a link, each at a place of its own on the page.
const QString Fixture = R"(
document.body.innerHTML =
  '<input id="Field" value="kasa 1" style="position:fixed;left:20px;top:20px;width:300px;height:40px">' +
  '<p id="Text" style="position:fixed;left:20px;top:100px;margin:0;font-size:30px">Tahsilat makbuzu</p>' +
  '<a id="Link" href="/Page/elsewhere" style="position:fixed;left:20px;top:180px;font-size:30px">Dekont</a>';
true)";
const QPoint FieldAt(100, 40);
const QPoint TextAt(60, 115);
const QPoint LinkAt(40, 195);

QMenu* OpenMenu() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    return nullptr;
}

QStringList Texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace

class PageContextMenuTest : public QObject {
    Q_OBJECT
    QWidget window_;
    TChromium* chromium_ = nullptr;
    PortalLog portal_;

    QWebEnginePage* Page() const { return chromium_->View()->page(); }

    static void LoadAndWait(QWebEnginePage* page, const QString& url) {
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        page->load(QUrl(url));
        QVERIFY(loaded.wait(15'000));
        QVERIFY(loaded.last().at(0).toBool());
    }

    static QVariant Evaluate(QWebEnginePage* page, const QString& code) {
        QVariant result;
        bool done = false;
        page->runJavaScript(code, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10'000))
            return {};
        return result;
    }

    // The engine takes no input for a document before it has drawn it: two frames drawn.
    static void WaitUntilDrawn(QWebEnginePage* page) {
        page->runJavaScript("window.kestravaDrawn = false; requestAnimationFrame(function () {"
                            " requestAnimationFrame(function () { window.kestravaDrawn = true; });"
                            " });");
        if (!QTest::qWaitFor(
                [&] { return Evaluate(page, "window.kestravaDrawn === true").toBool(); }, 10'000))
            QTest::qFail("the page was not drawn", __FILE__, __LINE__);
    }

    // A right-click at the view's point; the menu it opened, or none (and the test failed).
    static QMenu* RightClick(QWebEngineView* view, const QPoint& at) {
        WaitUntilDrawn(view->page());
        QWidget* input = view->focusProxy();
        if (!input) {
            QTest::qFail("the view has no input widget", __FILE__, __LINE__);
            return nullptr;
        }
        QTest::mouseClick(input, Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = OpenMenu()) != nullptr; }, 10'000))
            QTest::qFail("no menu opened", __FILE__, __LINE__);
        return menu;
    }

    // What the menu at that point offers; the menu is closed again.
    static QStringList MenuAt(QWebEngineView* view, const QPoint& at) {
        QSignalSpy asked(view, &QWidget::customContextMenuRequested);
        QMenu* menu = RightClick(view, at);
        if (!menu)
            return {"(no menu)"};
        const QStringList texts = Texts(menu);
        menu->close();
        if (!QTest::qWaitFor([] { return !OpenMenu(); }, 5'000))
            QTest::qFail("the menu stayed open", __FILE__, __LINE__);
        // One click, one menu: none of its own from the engine or the widget beside it.
        if (asked.count() != 1)
            QTest::qFail(qPrintable(QString("%1 menus for one click").arg(asked.count())), __FILE__,
                         __LINE__);
        return texts;
    }

    // The menu's command of that text, run as the cashier's click on it would.
    static void Choose(QWebEngineView* view, const QPoint& at, const QString& text) {
        QMenu* menu = RightClick(view, at);
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == text)
                chosen = action;
        QVERIFY2(chosen, qPrintable(Texts(menu).join(", ")));
        menu->hide();
        chosen->trigger();
        menu->close();
    }

private slots:
    void initTestCase() {
        auto* layout = new QVBoxLayout(&window_);
        chromium_ = new TChromium(&window_);
        layout->addWidget(chromium_);
        window_.resize(900, 600);
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
        chromium_->Load(Portal + "/Page/first");
        QTRY_VERIFY_WITH_TIMEOUT(
            Page() && !Page()->isLoading() && Page()->url().path() == "/Page/first", 15'000);
        // One page back in its history.
        LoadAndWait(Page(), Portal + "/Page/kasa");
    }

    void offersWhatAppliesWhereTheCashierClicks_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QStringList>("offered");
        const QStringList clipboard = {"Kes", "Kopyala", "Yapıştır", "Tümünü seç"};
        const QStringList page = {"Geri", "Yenile"};
        QTest::newRow("a field") << FieldAt << QString() << clipboard;
        QTest::newRow("a field's selected text")
            << FieldAt << "document.getElementById('Field').select()" << clipboard;
        QTest::newRow("selected text") << TextAt
                                       << "getSelection().selectAllChildren("
                                          "document.getElementById('Text'))"
                                       << QStringList{"Kopyala"};
        QTest::newRow("text") << TextAt << QString() << page;
        QTest::newRow("a link") << LinkAt << QString() << page;
    }
    void offersWhatAppliesWhereTheCashierClicks() {
        QFETCH(QPoint, at);
        QFETCH(QString, select);
        QFETCH(QStringList, offered);
        QVERIFY(Evaluate(Page(), Fixture).toBool());
        if (!select.isEmpty())
            Evaluate(Page(), select + "; true");
        QCOMPARE(MenuAt(chromium_->View(), at), offered);
    }

    void aFieldsCommandsFollowWhatItCanDo_data() {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QStringList>("enabled");
        QTest::newRow("nothing selected") << QString() << QStringList{"Yapıştır", "Tümünü seç"};
        QTest::newRow("its text selected")
            << "document.getElementById('Field').select()"
            << QStringList{"Kes", "Kopyala", "Yapıştır", "Tümünü seç"};
    }
    void aFieldsCommandsFollowWhatItCanDo() {
        QFETCH(QString, select);
        QFETCH(QStringList, enabled);
        QVERIFY(Evaluate(Page(), Fixture).toBool());
        if (!select.isEmpty())
            Evaluate(Page(), select + "; true");
        QMenu* menu = RightClick(chromium_->View(), FieldAt);
        QVERIFY(menu);
        QStringList actual;
        for (const QAction* action : menu->actions())
            if (action->isEnabled())
                actual << action->text();
        menu->close();
        QCOMPARE(actual, enabled);
    }

    void copyCopiesTheSelection() {
        QVERIFY(Evaluate(Page(), Fixture).toBool());
        Evaluate(Page(), "getSelection().selectAllChildren(document.getElementById('Text')); true");
        QGuiApplication::clipboard()->clear();
        Choose(chromium_->View(), TextAt, "Kopyala");
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString("Tahsilat makbuzu"),
                                  5'000);
    }

    void reloadLoadsThePageOnce() {
        LoadAndWait(Page(), Portal + "/Page/kasa");
        const qint64 since = portal_.LastSeq();
        QSignalSpy loaded(Page(), &QWebEnginePage::loadFinished);
        Choose(chromium_->View(), TextAt, "Yenile");
        QVERIFY(loaded.wait(15'000));
        // A page loaded after it marks the end: whatever the reload sent is logged before it.
        LoadAndWait(Page(), Portal + "/Page/after");
        QCOMPARE(portal_.Requests(since), (QStringList{"GET /Page/kasa", "GET /Page/after"}));
    }

    void goesBackAndForwardOnlyWhereTheHistoryGoes() {
        QWebEngineView* view = chromium_->View();
        QCOMPARE(MenuAt(view, TextAt), (QStringList{"Geri", "Yenile"}));
        Choose(view, TextAt, "Geri");
        QTRY_COMPARE_WITH_TIMEOUT(Page()->url().path(), QString("/Page/kasa"), 15'000);
        QTRY_VERIFY_WITH_TIMEOUT(!Page()->isLoading(), 15'000);
        QCOMPARE(MenuAt(view, TextAt), (QStringList{"Geri", "İleri", "Yenile"}));
        Choose(view, TextAt, "İleri");
        QTRY_COMPARE_WITH_TIMEOUT(Page()->url().path(), QString("/Page/after"), 15'000);
        QTRY_VERIFY_WITH_TIMEOUT(!Page()->isLoading(), 15'000);
        QCOMPARE(MenuAt(view, TextAt), (QStringList{"Geri", "Yenile"}));
    }

    void aPopupsPageHasTheSameMenu() {
        const int before = int(QApplication::topLevelWidgets().size());
        Page()->runJavaScript("window.open('/Page/receipt')");
        QWebEngineView* popup = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top != &window_ && top->isVisible())
                        if (auto* view = top->findChild<QWebEngineView*>())
                            popup = view;
                return popup != nullptr;
            }(),
            10'000);
        QTRY_VERIFY_WITH_TIMEOUT(
            popup->page()->url().path() == "/Page/receipt" && !popup->page()->isLoading(), 15'000);
        QVERIFY(QTest::qWaitForWindowExposed(popup->window()));
        // Its own first page: nowhere to go back to.
        QCOMPARE(MenuAt(popup, TextAt), QStringList{"Yenile"});
        // The popup asks its page before it goes: the next case's menus are the main window's.
        QPointer<QWidget> popupWindow = popup->window();
        popupWindow->close();
        QTRY_VERIFY_WITH_TIMEOUT(popupWindow.isNull(), 10'000);
        Q_UNUSED(before);
    }

    // Whatever the menu offered in any case above, it said nothing the program does not offer.
    void saysOnlyTheProgramsWords() {
        QVERIFY(Evaluate(Page(), Fixture).toBool());
        for (const QPoint& at : {FieldAt, TextAt, LinkAt})
            for (const QString& text : MenuAt(chromium_->View(), at))
                QVERIFY2(Offered.contains(text), qPrintable(text));
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    PageContextMenuTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_PageContextMenu.moc"
