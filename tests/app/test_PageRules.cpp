// The page rules in the real main window and engine, against the portal double: which loads of
// the payment page each address asks for.

#include "BuildSettings.h"
#include "app/FMain.h"
#include "browser/PageRecovery.h"
#include "browser/TChromium.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
const QString Portal = QString("https://") + KESTRAVA_PORTAL_HOST;
const QString Payment = Portal + "/Payment/AuthenticatedPayment";
} // namespace

class PageRulesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TMain> main_;

    // Sends the window to url and returns how often its load end asked for the payment page.
    int PaymentLoadsAskedBy(const QString& url) {
        TChromium* chromium = main_->Chromium1;
        QStringList asked;
        bool ended = false;
        chromium->Load(url);
        // From here on, only what the rules ask for.
        QMetaObject::Connection requests =
            connect(chromium, &TChromium::LoadRequested, this, [&](const QString& to) {
                if (to == Payment)
                    asked << to;
            });
        QMetaObject::Connection ends = connect(chromium, &TChromium::LoadEnded, this, [&] {
            ended = ended || chromium->Browser().MainFrame().GetUrl() == url;
        });
        const bool done = QTest::qWaitFor([&] { return ended; }, 15000);
        disconnect(requests);
        disconnect(ends);
        if (!done)
            return -1;
        if (!asked.isEmpty()) {
            // Settled on the payment page before the next address; the count is taken already,
            // so a page that never settles does not change it.
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    return chromium->Browser().MainFrame().GetUrl() == Payment &&
                           !chromium->Browser().Page()->isLoading();
                },
                15000));
        }
        return int(asked.size());
    }

private slots:
    void initTestCase() {
        main_ = std::make_unique<TMain>();
        main_->show();
        QTRY_VERIFY_WITH_TIMEOUT(main_->Chromium1->Browser().MainFrame().GetUrl() == Portal + "/" &&
                                     !main_->Chromium1->Browser().Page()->isLoading(),
                                 15000);
    }

    // Each rule's own addresses are end-to-end tests' (tests/e2e/test_page_rules.py); here, how
    // many loads one load end asks for.
    void eachMatchingRuleNavigatesOnce_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("navigations");
        QTest::newRow("admin home") << Portal + "/Admin/Home" << 1;
        QTest::newRow("two rules") << Portal + "/CurrentAccount/Index?back=Admin/Home" << 2;
        QTest::newRow("admin home in lower case") << Portal + "/Page/admin/home" << 0;
        QTest::newRow("payment page") << Payment << 0;
    }
    void eachMatchingRuleNavigatesOnce() {
        QFETCH(QString, url);
        QFETCH(int, navigations);
        QCOMPARE(PaymentLoadsAskedBy(url), navigations);
    }

    // Where the window sends a page that must not be loaded again, and the caption of the
    // button that leads there, as the cashier reads it on the notice.
    void fallbacksNameTheirPlaceInTurkish_data() {
        QTest::addColumn<QString>("lastLoaded");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no page loaded yet")
            << QString() << Portal + "/" << QString("Başlangıç sayfasına dön");
        QTest::newRow("the start page")
            << Portal + "/" << Portal + "/" << QString("Başlangıç sayfasına dön");
        QTest::newRow("after login")
            << Portal + "/Admin/Home" << Payment << QString("Ödeme sayfasını aç");
    }
    void fallbacksNameTheirPlaceInTurkish() {
        QFETCH(QString, lastLoaded);
        QFETCH(QString, url);
        QFETCH(QString, caption);
        const FallbackPages& fallbacks = main_->Chromium1->RecoveryFallbacks;
        QCOMPARE(fallbacks.home.url, Portal + "/");
        QCOMPARE(fallbacks.home.buttonText, QString("Başlangıç sayfasına dön"));
        const FallbackPage afterForm = fallbacks.afterForm(lastLoaded);
        QCOMPARE(afterForm.url, url);
        QCOMPARE(afterForm.buttonText, caption);
    }

    // The notices about a form's page name the supplier, as the About box does.
    void theRecoveryNamesTheSupplierToCall() {
        QCOMPARE(PageRecovery::SupplierContact(),
                 QString::fromUtf8(KESTRAVA_ABOUT_FIRM " - " KESTRAVA_ABOUT_CONTACT
                                                       ", " KESTRAVA_ABOUT_PHONE
                                                       " - " KESTRAVA_ABOUT_EMAIL));
    }

    void cleanupTestCase() { main_.reset(); }
};

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    PageRulesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_PageRules.moc"
