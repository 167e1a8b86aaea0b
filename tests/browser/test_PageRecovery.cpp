// A failed page in the real engine against the portal double: what its notice says, that the
// notice is the one thing said on the screen, that its button shows what it did, and that every
// reload of a failed payment's page the cashier can start asks first and leaves the page only on
// a yes.

#include "BuildSettings.h"
#include "browser/BrowserPage.h"
#include "browser/CashierTexts.h"
#include "browser/PageRecovery.h"
#include "browser/RecoveryBar.h"
#include "browser/TChromium.h"
#include "tests/support/DialogAnswers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSslConfiguration>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtTest>
#include <optional>
#include <signal.h>

namespace {

const QString Portal = QString("https://") + KESTRAVA_PORTAL_HOST;
const QString PaymentPath = "/Payment/AuthenticatedPayment";
const QString Supplier =
    QString::fromUtf8(KESTRAVA_ABOUT_FIRM " - " KESTRAVA_ABOUT_CONTACT ", " KESTRAVA_ABOUT_PHONE
                                          " - " KESTRAVA_ABOUT_EMAIL);
const QString Advice = " Ödeme portala ulaşmış olabilir: yeniden denemeden önce arayıp ödemenin "
                       "alınıp alınmadığını sorun: " +
                       Supplier;
const QString FailedText = "Ödeme gönderilirken bağlantı kesildi." + Advice;
const QString DiedText = "Gönderilen ödemenin sayfası beklenmedik biçimde kapandı." + Advice;
const QString Question =
    "\n\nÖdeme yeniden gönderilmez. Ödemeyi sorduysanız yeni bir sayfa açılsın mı?";
const QString LeaveButton = "Ödeme sayfasını aç";
const QString StayButton = "Bu sayfada kal";
const QString OutageText = "Portala ulaşılamıyor. Program ";
const QString CertificateText = "Portalın kimliği doğrulanamadı, bu yüzden sayfa açılmadı.";
const QString CertificateAgain = "Program portala ";
const QString CertificateAgainRest = " yeniden bağlanmayı denedi, ama portalın kimliği yine "
                                     "doğrulanamadı, bu yüzden sayfa açılmadı.";
const QString StartButton = "Başlangıç sayfasına dön";
// A site whose certificate the engine refuses (the double's listener with an untrusted key).
const QString RefusedSite = "https://badcert.test/";

// The texts and buttons the document in the page draws, as the engine lays it out: what the
// page says on the screen and to a screen reader.
const QString ShownTexts = R"((function () {
  var shown = [];
  var walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_TEXT);
  for (var node; (node = walker.nextNode());) {
    var range = document.createRange();
    range.selectNodeContents(node);
    if (node.textContent.trim() && range.getClientRects().length)
      shown.push(node.textContent.trim());
  }
  document.querySelectorAll('button').forEach(function (button) {
    if (button.getClientRects().length) shown.push('[' + button.textContent.trim() + ']');
  });
  return shown;
})())";

// The double's control API, at the address and with the certificate that the GUI session gives.
class PortalDouble {
public:
    PortalDouble() : control_(qEnvironmentVariable("KESTRAVA_DOUBLE_CONTROL")) {
        tls_.setCaCertificates(
            QSslCertificate::fromPath(qEnvironmentVariable("KESTRAVA_DOUBLE_CERT")));
    }

    // The answer, or none while the double is down (during an outage its control is down too).
    std::optional<QJsonObject> Call(const QString& path, const QJsonObject* body = nullptr) {
        QNetworkRequest request(QUrl(control_ + path));
        request.setSslConfiguration(tls_);
        request.setTransferTimeout(5'000);
        QNetworkReply* reply = nullptr;
        if (body) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            reply = network_.post(request, QJsonDocument(*body).toJson());
        } else {
            reply = network_.get(request);
        }
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return std::nullopt;
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    QJsonArray Log(qint64 since) {
        const std::optional<QJsonObject> state = Call(QString("/__double/log?since=%1").arg(since));
        return state ? state->value("log").toArray() : QJsonArray();
    }

    qint64 LastSeq() {
        const std::optional<QJsonObject> state = Call("/__double/log");
        return state ? state->value("last_seq").toInteger() : -1;
    }

    // "METHOD path" of every request for a page of the portal since then (its script aside).
    // How many TLS handshakes the double's listeners refused since then.
    int RefusedHandshakes(qint64 since) {
        int refused = 0;
        for (const QJsonValue& entry : Log(since))
            refused += entry["type"] == "handshake_failed";
        return refused;
    }

    QStringList Requests(qint64 since) {
        QStringList requests;
        for (const QJsonValue& entry : Log(since))
            if (entry["type"] == "request" && !entry["path"].toString().startsWith("/js/"))
                requests << entry["method"].toString() + " " + entry["path"].toString();
        return requests;
    }

    // The portal reads the next POST, falls over before it answers, and is back a second later.
    void FailNextPost() {
        const QJsonObject outage{{"seconds", 1}, {"at_next_post", true}};
        QVERIFY(Call("/__double/outage", &outage));
    }

    bool Up(qint64 since) {
        for (const QJsonValue& entry : Log(since))
            if (entry["type"] == "outage" && entry["state"] == "up")
                return true;
        return false;
    }

private:
    QString control_;
    QSslConfiguration tls_ = QSslConfiguration::defaultConfiguration();
    QNetworkAccessManager network_;
};

} // namespace

class PageRecoveryTest : public QObject {
    Q_OBJECT
    QWidget window_;
    TChromium* chromium_ = nullptr;
    PortalDouble double_;
    QStringList loads_;

    QWebEnginePage* Page() const { return chromium_->View()->page(); }

    void LoadAndWait(const QString& url) {
        loads_.clear();
        chromium_->Load(url);
        QTRY_VERIFY2_WITH_TIMEOUT(loads_.contains("end " + url), qPrintable(loads_.join('\n')),
                                  15'000);
    }

    void RunInPage(const QString& code) { Page()->runJavaScript(code); }

    QVariant Evaluate(const QString& code) {
        QVariant result;
        bool done = false;
        Page()->runJavaScript(code, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10'000))
            return {};
        return result;
    }

    // The text of the notice over the page, while one is shown on top of it.
    QString NoticeText() const {
        QWebEngineView* view = chromium_->View();
        auto* notice = view->findChild<RecoveryBar*>();
        if (!notice || !notice->isVisible())
            return {};
        const QWidget* top = view->childAt(notice->geometry().center());
        if (top != notice && !notice->isAncestorOf(top))
            return {};
        auto* label = notice->findChild<QLabel*>();
        return label ? label->text() : QString();
    }

    QPushButton* NoticeButton() const {
        auto* notice = chromium_->View()->findChild<RecoveryBar*>();
        auto* button = notice ? notice->findChild<QPushButton*>() : nullptr;
        return button && button->isVisible() ? button : nullptr;
    }

    // The portal down for a while, and the page sent on meanwhile: the outage notice.
    void PortalDown() {
        LoadAndWait(Portal + "/Page/kasa");
        const QJsonObject outage{{"seconds", 6}};
        QVERIFY(double_.Call("/__double/outage", &outage));
        QTRY_VERIFY_WITH_TIMEOUT(!double_.Call("/__double/log"), 5'000);
        chromium_->Load(Portal + "/Page/away");
        QTRY_VERIFY_WITH_TIMEOUT(NoticeText().startsWith(OutageText), 15'000);
        // The whole notice, as the texts unit words it for the clock time it names (when that
        // time comes is the e2e recovery tests' to count).
        const QString shown = NoticeText();
        const QRegularExpressionMatch clock = QRegularExpression(R"(\d\d:\d\d:\d\d)").match(shown);
        QVERIFY2(clock.hasMatch(), qPrintable(shown));
        QCOMPARE(shown, browser::CashierTexts::WaitingNotice(
                            QTime::fromString(clock.captured(), "HH:mm:ss")));
    }

    // A site whose certificate is refused: the certificate notice, whose button leads there too.
    void CertificateRefused() {
        auto* page = static_cast<BrowserPage*>(Page());
        page->Recovery()->SetFallbackPages({{RefusedSite, StartButton}, {}});
        chromium_->Load(RefusedSite);
        QTRY_VERIFY_WITH_TIMEOUT(NoticeText().startsWith(CertificateText), 15'000);
    }

    void StartAgain() {
        QTRY_VERIFY_WITH_TIMEOUT(double_.Call("/__double/log"), 15'000);
        auto* page = static_cast<BrowserPage*>(Page());
        page->Recovery()->SetFallbackPages(
            {{Portal + "/", StartButton}, [](const QString&) {
                 return FallbackPage{Portal + PaymentPath, LeaveButton};
             }});
        LoadAndWait(Portal + "/");
        QTRY_COMPARE_WITH_TIMEOUT(NoticeText(), QString(), 10'000);
    }

    // The payment form sent, and the portal falling over before it answers.
    void PaymentReset() {
        LoadAndWait(Portal + "/Payment/Form");
        const qint64 since = double_.LastSeq();
        double_.FailNextPost();
        RunInPage("document.getElementById('PayButton').click()");
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeText().isEmpty(), 15'000);
        QTRY_VERIFY_WITH_TIMEOUT(double_.Up(since), 15'000);
    }

    // The payment answered, then its page's render process killed.
    void PaymentPageDied() {
        LoadAndWait(Portal + "/Payment/Form");
        RunInPage("document.getElementById('PayButton').click()");
        QTRY_VERIFY2_WITH_TIMEOUT(loads_.contains("end " + Portal + "/Payment/Submit"),
                                  qPrintable(loads_.join('\n')), 15'000);
        QVERIFY(Page()->renderProcessPid() > 0);
        ::kill(pid_t(Page()->renderProcessPid()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeText().isEmpty(), 15'000);
    }

    // A form sent by GET while the portal is down: the engine's error page offers its own
    // reload button.
    void FormsPageFailed() {
        LoadAndWait(Portal + "/Page/kasa");
        const qint64 since = double_.LastSeq();
        const QJsonObject outage{{"seconds", 2}};
        QVERIFY(double_.Call("/__double/outage", &outage));
        // Down once its control is.
        QTRY_VERIFY_WITH_TIMEOUT(!double_.Call("/__double/log"), 5'000);
        RunInPage("var form = document.createElement('form'); form.method = 'get';"
                  " form.action = '/Page/result'; document.body.appendChild(form);"
                  " form.submit();");
        QTRY_VERIFY_WITH_TIMEOUT(!NoticeText().isEmpty(), 15'000);
        QTRY_VERIFY_WITH_TIMEOUT(double_.Up(since), 15'000);
    }

    void ReloadByAction() { Page()->triggerAction(QWebEnginePage::Reload); }

    // Right-click on the page, then the menu's reload.
    void ReloadFromContextMenu() {
        QWidget* input = chromium_->View()->focusProxy();
        QTest::mouseClick(input, Qt::RightButton, {}, QPoint(input->width() / 2, 200));
        QMenu* menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = FindMenu()), 10'000);
        QAction* reload = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Yenile")
                reload = action;
        QVERIFY2(reload, "the menu offers no reload");
        menu->hide();
        reload->trigger();
    }

    static QMenu* FindMenu() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
                return menu;
        return nullptr;
    }

    // A click on the engine's error page's own reload button, where the page draws it.
    void ReloadFromErrorPage() {
        QVariant box;
        QTRY_VERIFY_WITH_TIMEOUT(
            (box = Evaluate("(function () { var b = document.getElementById('reload-button');"
                            " if (!b || b.offsetParent === null) return null;"
                            " var r = b.getBoundingClientRect();"
                            " return [r.left + r.width / 2, r.top + r.height / 2]; })()"))
                    .toList()
                    .size() == 2,
            10'000);
        const QVariantList centre = box.toList();
        QTest::mouseClick(chromium_->View()->focusProxy(), Qt::LeftButton, {},
                          QPoint(int(centre[0].toDouble()), int(centre[1].toDouble())));
    }

private slots:
    void eachNoticeIsTheOneMessageOnTheScreen_data() {
        QTest::addColumn<QString>("failure");
        QTest::addRow("outage") << "outage";
        QTest::addRow("certificate") << "certificate";
    }
    void eachNoticeIsTheOneMessageOnTheScreen() {
        QFETCH(QString, failure);
        const qint64 since = double_.LastSeq();
        if (failure == "outage")
            PortalDown();
        else
            CertificateRefused();
        if (QTest::currentTestFailed())
            return;
        // The engine's error page is what the page holds: the recovery's tries and its reload
        // go on from it.
        QCOMPARE(Evaluate("location.protocol").toString(), QString("chrome-error:"));
        QCOMPARE(Evaluate(ShownTexts).toStringList(), QStringList());
        if (failure == "outage") {
            // Once the portal is back, the try shows the page with all it says.
            QTRY_VERIFY_WITH_TIMEOUT(double_.Up(since), 15'000);
            QTRY_COMPARE_WITH_TIMEOUT(NoticeText(), QString(), 30'000);
            QCOMPARE(Page()->url(), QUrl(Portal + "/Page/away"));
            QVERIFY(!Evaluate(ShownTexts).toStringList().isEmpty());
            // Nothing reloaded for the notice's sake: the page before, then the one try that
            // the portal answered.
            // Compared as one line, so that a failure names every request.
            QCOMPARE(double_.Requests(since).join(", "), QString("GET /Page/kasa, GET /Page/away"));
        }
    }

    void theCertificateNoticesButtonSaysWhatItDid() {
        CertificateRefused();
        if (QTest::currentTestFailed())
            return;
        const QString before = NoticeText();
        QPushButton* button = NoticeButton();
        QVERIFY(button);
        QCOMPARE(button->text(), StartButton);
        const qint64 since = double_.LastSeq();
        QTest::mouseClick(button, Qt::LeftButton);
        // The site is asked again, and refused again; the notice then says so.
        QTRY_VERIFY_WITH_TIMEOUT(double_.RefusedHandshakes(since) > 0, 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(NoticeText() != before, 10'000);
        const QString after = NoticeText();
        QVERIFY2(after.startsWith(CertificateAgain), qPrintable(after));
        QVERIFY2(after.contains(CertificateAgainRest), qPrintable(after));
        QVERIFY2(after.endsWith(Supplier), qPrintable(after));
        // It names the clock time of the try, to the second.
        const QString at = after.mid(CertificateAgain.size(), 8);
        QVERIFY2(QTime::fromString(at, "HH:mm:ss").isValid(), qPrintable(after));
        QVERIFY(NoticeButton());
        QCOMPARE(NoticeButton()->text(), StartButton);
        QCOMPARE(Evaluate(ShownTexts).toStringList(), QStringList());
    }

    // Each case from the start page, with no notice up and the portal's own fallbacks.
    void cleanup() { StartAgain(); }

    void initTestCase() {
        PageRecovery::SetSupplierContact(Supplier);
        auto* layout = new QVBoxLayout(&window_);
        chromium_ = new TChromium(&window_);
        layout->addWidget(chromium_);
        const FallbackPage start{Portal + "/", "Başlangıç sayfasına dön"};
        chromium_->RecoveryFallbacks = {start, [](const QString&) {
                                            return FallbackPage{Portal + PaymentPath, LeaveButton};
                                        }};
        chromium_->OnLoadEnd = [this](QObject*, const TCefBrowser&, const TCefFrame& frame, int) {
            if (frame.IsMain())
                loads_ << "end " + frame.GetUrl();
        };
        window_.resize(1000, 700);
        window_.show();
        LoadAndWait(Portal + "/");
    }

    void aReloadOfAFailedPaymentAsksFirst_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reload");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("leave");
        for (const bool leave : {false, true}) {
            const char* answer = leave ? "leave" : "stay";
            QTest::addRow("payment reset, F5, %s", answer) << "payment reset"
                                                           << "F5" << FailedText << leave;
            QTest::addRow("payment reset, context menu, %s", answer)
                << "payment reset"
                << "context menu" << FailedText << leave;
            QTest::addRow("page died, F5, %s", answer) << "page died"
                                                       << "F5" << DiedText << leave;
            QTest::addRow("form's page failed, error page's button, %s", answer)
                << "form's page failed"
                << "error page" << FailedText << leave;
        }
    }
    void aReloadOfAFailedPaymentAsksFirst() {
        QFETCH(QString, failure);
        QFETCH(QString, reload);
        QFETCH(QString, notice);
        QFETCH(bool, leave);
        if (failure == "payment reset")
            PaymentReset();
        else if (failure == "page died")
            PaymentPageDied();
        else
            FormsPageFailed();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(NoticeText(), notice);
        // The bar shows the unit's words, the ones the program keeps for it.
        QCOMPARE(NoticeText(), failure == "page died"
                                   ? browser::CashierTexts::FormDiedNotice(Supplier)
                                   : browser::CashierTexts::FormFailedNotice(Supplier));
        const QUrl failedUrl = Page()->url();

        QStringList buttons;
        DialogAnswers asked({[&](QWidget* dialog) {
            for (auto* button : dialog->findChildren<QPushButton*>())
                buttons << button->text();
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (button->text() == (leave ? LeaveButton : StayButton))
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
        }});
        const qint64 since = double_.LastSeq();
        loads_.clear();
        if (reload == "F5")
            ReloadByAction();
        else if (reload == "context menu")
            ReloadFromContextMenu();
        else
            ReloadFromErrorPage();
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(asked.seen.size(), 1, 10'000);
        QCOMPARE(asked.seen[0].title, QString("Sayfayı yeniliyorsunuz"));
        QCOMPARE(asked.seen[0].text, notice + Question);
        QCOMPARE(buttons, (QStringList{LeaveButton, StayButton}));

        if (leave)
            QTRY_VERIFY2_WITH_TIMEOUT(loads_.contains("end " + Portal + PaymentPath),
                                      qPrintable(loads_.join('\n')), 15'000);
        // Time for anything else the reload might still send.
        QTest::qWait(2'000);
        QCOMPARE(asked.seen.size(), 1);
        if (leave) {
            QCOMPARE(double_.Requests(since), QStringList{"GET " + PaymentPath});
            QCOMPARE(NoticeText(), QString());
        } else {
            QCOMPARE(double_.Requests(since), QStringList());
            QCOMPARE(NoticeText(), notice);
            QCOMPARE(Page()->url(), failedUrl);
        }
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    PageRecoveryTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_PageRecovery.moc"
