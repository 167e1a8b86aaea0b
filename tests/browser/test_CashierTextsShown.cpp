// The browser's texts as the cashier reads them, from its own widgets: the bar over another
// site's page, the page's boxes and the leave question, the file's notice, the recovery's bar
// while a try hangs, the print dialog and the file dialogs. Each word for word, so that a changed
// text fails here.

#include "browser/BrowserPage.h"
#include "browser/CashierTexts.h"
#include "browser/DownloadNotice.h"
#include "browser/OriginBar.h"
#include "browser/PageDialogs.h"
#include "browser/PagePrinting.h"
#include "browser/RecoveryBar.h"
#include "tests/support/DialogAnswers.h"

#include <QCheckBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPushButton>
#include <QTcpServer>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>
#include <functional>

namespace {

// What one box showed: its title, its texts, the way out's caption (empty: none), its buttons.
struct BoxShown {
    QString title;
    QStringList labels;
    QString wayOut;
    QStringList buttons;
};

// Reads the box through its child widgets at any depth, hidden ones included, so it has to run
// while the dialog still exists.
BoxShown Read(QWidget* dialog) {
    BoxShown shown{dialog->windowTitle(), {}, {}, {}};
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        shown.labels << label->text();
    // A box without a check box leaves wayOut empty, which is what the rows without a way out
    // expect.
    if (const QCheckBox* wayOut = dialog->findChild<QCheckBox*>())
        shown.wayOut = wayOut->text();
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
        shown.buttons << button->text();
    return shown;
}

// isVisibleTo() tells whether a button would show once the widget itself does, so a button that
// the widget has hidden is left out.
QStringList VisibleButtons(const QWidget* widget) {
    QStringList texts;
    for (const QPushButton* button : widget->findChildren<QPushButton*>())
        if (button->isVisibleTo(widget))
            texts << button->text();
    return texts;
}

using Boxes = std::function<void(PageDialogs& dialogs, QWidget* owner)>;

// The engine reaches only the addresses the session's rules map; this one goes to a free port of
// this machine, which main() finds.
const char* const HangingHost = "hanging.kestrava.test";
// Stays 0 until MapHangingHost() has run. Listening on port 0 would take any free port instead of
// the one the engine is sent to.
quint16 hangingPort = 0;

// Has to run before the engine starts, because the engine reads its flags from the environment at
// that moment.
void MapHangingHost() {
    QTcpServer probe;
    // With no port given, the system picks a free one. The probe closes when the function returns,
    // so nobody listens there until the recovery case does.
    probe.listen(QHostAddress::LocalHost);
    hangingPort = probe.serverPort();
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QByteArray rules = "--host-resolver-rules=\"";
    const QByteArray rule =
        QString("MAP %1 127.0.0.1:%2, ").arg(HangingHost).arg(hangingPort).toUtf8();
    // If the session already has a rule list, the new rule goes in right after its opening quote
    // and the other rules stay in force. Otherwise a list of its own is added, and chopped(2)
    // takes off the comma and space that nothing would follow.
    if (flags.contains(rules))
        flags.replace(rules, rules + rule);
    else
        flags += " " + rules + rule.chopped(2) + "\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The page's file dialogs are the page's own to open.
class FilePage : public BrowserPage {
public:
    using BrowserPage::BrowserPage;
    using BrowserPage::chooseFiles;
};

} // namespace

// The cases share one shown window, so each has to put away what it opens before the next one
// runs.
class CashierTextsShownTest : public QObject {
    Q_OBJECT
    QWidget window_;
    // A plain widget that the download notice is attached to; that case needs no web page. The
    // window owns it.
    QWidget* view_ = nullptr;

private slots:
    // A child counts as visible only while its window is shown, so the window has to be up before
    // the first case.
    void initTestCase() {
        auto* layout = new QVBoxLayout(&window_);
        view_ = new QWidget(&window_);
        layout->addWidget(view_);
        window_.resize(800, 500);
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    void theOtherSitesBarSaysWhoseThePageIsNotAndHowItCame_data() {
        QTest::addColumn<QUrl>("site");
        QTest::addColumn<OriginBar::Security>("security");
        QTest::addColumn<QString>("said");
        // The rows all use the same host, because the test function compares against one fixed
        // sentence that names it.
        const QUrl site("https://odeme.banka.example");
        QTest::newRow("secure") << site << OriginBar::Security::Secure
                                << QString("Bağlantı güvenli");
        QTest::newRow("plain") << QUrl("http://odeme.banka.example")
                               << OriginBar::Security::PlainConnection
                               << QString("Güvenli değil: bağlantı şifrelenmemiş");
        QTest::newRow("page refused") << site << OriginBar::Security::PageRefused
                                      << QString("Güvenli değil: sitenin sertifikası reddedildi");
        QTest::newRow("parts refused")
            << site << OriginBar::Security::PartsRefused
            << QString("Güvenli değil: sayfanın bazı parçalarının sertifikası reddedildi");
    }
    void theOtherSitesBarSaysWhoseThePageIsNotAndHowItCame() {
        QFETCH(QUrl, site);
        QFETCH(OriginBar::Security, security);
        QFETCH(QString, said);
        OriginBar bar(&window_);
        bar.Show(site, security, nullptr);
        const auto* host = bar.findChild<QLabel*>("OriginHost");
        QVERIFY(host);
        const QString named = "Bu sayfa portala ait değil: odeme.banka.example";
        // The label's text is read as HTML and reduced to plain text before comparing, while the
        // accessible name has to be the plain sentence already.
        QCOMPARE(QTextDocumentFragment::fromHtml(host->text()).toPlainText(), named);
        QCOMPARE(host->accessibleName(), named);
        // Found by object name, so renaming the label in the bar fails the check below before the
        // pointer is used.
        const auto* securityLabel = bar.findChild<QLabel*>("OriginSecurity");
        QVERIFY(securityLabel);
        QCOMPARE(securityLabel->text(), said);
    }

    void thePagesBoxesAndTheLeaveQuestionSayTheProgramsWords_data() {
        QTest::addColumn<Boxes>("open");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("wayOut");
        QTest::addColumn<QStringList>("buttons");
        // The path is there on purpose: the title expected below names the host alone.
        const QUrl site("https://odeme.banka.example/Odeme");
        const QString siteSays = "odeme.banka.example diyor ki";
        QTest::newRow("alert") << Boxes([site](PageDialogs& dialogs, QWidget* owner) {
            dialogs.Alert(owner, site, "Ödeme alındı.");
        }) << siteSays << QStringList{"Ödeme alındı."}
                               << QString() << QStringList{"Tamam"};
        // A data: address has no host, so the title falls back to speaking of the page.
        QTest::newRow("confirm of a page without a site")
            << Boxes([](PageDialogs& dialogs, QWidget* owner) {
                   dialogs.Confirm(owner, QUrl("data:text/html,x"), "Emin misiniz?");
               })
            << "Sayfa diyor ki" << QStringList{"Emin misiniz?"} << QString()
            << QStringList{"Tamam", "İptal"};
        QTest::newRow("prompt") << Boxes([site](PageDialogs& dialogs, QWidget* owner) {
            QString answer;
            dialogs.Prompt(owner, site, "Kasa numarası?", "1", &answer);
        }) << siteSays << QStringList{"Kasa numarası?"}
                                << QString() << QStringList{"Tamam", "İptal"};
        // Opens three boxes in a row from one PageDialogs. The last must carry the check box,
        // while the alert row above shows that a first box has none. The ampersand in the caption
        // marks its shortcut key.
        QTest::newRow("the third box of a run")
            << Boxes([site](PageDialogs& dialogs, QWidget* owner) {
                   for (int i = 0; i < 3; ++i)
                       dialogs.Alert(owner, site, "Yine.");
               })
            << siteSays << QStringList{"Yine."}
            << "Bu sayfanın başka iletişim kutusu açmasını &engelle" << QStringList{"Tamam"};
        QTest::newRow("leaving") << Boxes([](PageDialogs& dialogs, QWidget* owner) {
            dialogs.Leave(owner);
        }) << "Sayfadan ayrılıyorsunuz"
                                 << QStringList{"Bu sayfadan ayrılmak istiyor musunuz? Yaptığınız "
                                                "değişiklikler kaydedilmemiş olabilir."}
                                 << QString() << QStringList{"Ayrıl", "Kal"};
    }
    void thePagesBoxesAndTheLeaveQuestionSayTheProgramsWords() {
        QFETCH(Boxes, open);
        QFETCH(QString, title);
        QFETCH(QStringList, labels);
        QFETCH(QString, wayOut);
        QFETCH(QStringList, buttons);
        QList<BoxShown> shown;
        // Reads the box while it is open, then closes it as refused. The call is queued so that
        // the dialog is not closed from inside the callback that is still using it.
        const auto read = [&shown](QWidget* dialog) {
            shown << Read(dialog);
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        };
        // Set up before open(), because the answers must be waiting when a box appears. Three are
        // given for the row that opens three boxes; the other rows need one.
        DialogAnswers answers({read, read, read});
        // New for each row, so that boxes of an earlier row do not count towards a later row's
        // run.
        PageDialogs dialogs;
        open(dialogs, &window_);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(answers.seen.size(), shown.size());
        // The last box of the row is the one it is about.
        QCOMPARE(shown.last().title, title);
        QCOMPARE(shown.last().labels, labels);
        QCOMPARE(shown.last().wayOut, wayOut);
        QCOMPARE(shown.last().buttons, buttons);
    }

    void aFilesNoticeSaysWhatBecameOfItWithItsButtons_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QStringList>("buttons");
        // The wording comes from the composing functions, so this case checks only that the notice
        // shows it unchanged and with the right buttons.
        QTest::newRow("saved, a PDF") << browser::CashierTexts::DownloadSaved("makbuz.pdf") << true
                                      << QStringList{"Aç", "Kapat"};
        QTest::newRow("refused") << browser::CashierTexts::DownloadRefused("ekstre.pdf") << false
                                 << QStringList{"Kapat"};
    }
    void aFilesNoticeSaysWhatBecameOfItWithItsButtons() {
        QFETCH(QString, text);
        QFETCH(bool, opens);
        QFETCH(QStringList, buttons);
        DownloadNotice* notice = DownloadNotice::Of(view_);
        // An empty function means there is nothing to open, and then only the closing button is
        // expected.
        notice->Show(text, opens ? std::function<void()>([] {}) : std::function<void()>());
        QVERIFY(notice->isVisible());
        QStringList labels;
        for (const QLabel* label : notice->findChildren<QLabel*>())
            labels << label->text();
        // Compares the whole list, so an extra label in the notice fails as well.
        QCOMPARE(labels, QStringList{text});
        QCOMPARE(VisibleButtons(notice), buttons);
        notice->hide();
    }

    void theRecoveryBarSaysSoWhileATryHangs() {
        // No one at the address at first, so that the load fails and a try is planned; then
        // someone who takes the connection and never answers, so that the try hangs.
        QTcpServer server;
        // Declared before the view, so that it is destroyed after the view and the page the view
        // owns. A profile has to outlive its pages.
        QWebEngineProfile profile;
        QWebEngineView view(&window_);
        window_.layout()->addWidget(&view);
        auto* page = new BrowserPage(&profile, &view);
        view.setPage(page);
        // Looks the bar up afresh at each poll and gives an empty text while there is none or it
        // is hidden, so the waits below can start before the bar exists.
        const auto barText = [&view] {
            const auto* bar = view.findChild<RecoveryBar*>();
            const auto* label = bar && bar->isVisible() ? bar->findChild<QLabel*>() : nullptr;
            return label ? label->text() : QString();
        };
        page->LoadForProgram(QUrl(QString("http://%1/").arg(HangingHost)));
        // Compares only the beginning, because the planned try's text goes on with a clock time
        // that differs in each run.
        QTRY_VERIFY_WITH_TIMEOUT(barText().startsWith("Portala ulaşılamıyor. Program "), 15'000);
        // From here on a connection to the port succeeds, but nothing reads the request or answers
        // it, so the next try stays open.
        QVERIFY(server.listen(QHostAddress::LocalHost, hangingPort));
        // The time allowed has to outlast the delay until the planned try, not just the drawing of
        // the bar.
        QTRY_COMPARE_WITH_TIMEOUT(
            barText(), QString("Portala ulaşılamıyor. Program yeniden deniyor…"), 20'000);
    }

    void thePrintDialogIsTitledInTurkish() {
        QWebEngineView view(&window_);
        PrintPage(&view);
        QPrintDialog* dialog = nullptr;
        // The dialog may appear only after PrintPage() has returned, so each poll searches again
        // and assigns the pointer anew. It is looked for below the window, by object name.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = window_.findChild<QPrintDialog*>("PrintDialog")) &&
                                     dialog->isVisible(),
                                 10'000);
        // Copied now, because the dialog is deleted once it has been rejected.
        const QString title = dialog->windowTitle();
        // Put away first: an open dialog would be the next case's box.
        QPointer<QPrintDialog> gone = dialog;
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 10'000);
        // Compared last: a failed comparison leaves the function at once, and the dialog must be
        // gone by then in any case.
        QCOMPARE(title, QString("Yazdır"));
    }

    void aPagesFileDialogsAreTitledForWhatTheyChoose_data() {
        QTest::addColumn<QWebEnginePage::FileSelectionMode>("mode");
        QTest::addColumn<QString>("title");
        QTest::newRow("a file") << QWebEnginePage::FileSelectOpen << QString("Dosya seçin");
        QTest::newRow("files") << QWebEnginePage::FileSelectOpenMultiple
                               << QString("Dosyaları seçin");
        QTest::newRow("a folder") << QWebEnginePage::FileSelectUploadFolder
                                  << QString("Klasör seçin");
        QTest::newRow("saving") << QWebEnginePage::FileSelectSave << QString("Farklı kaydet");
    }
    void aPagesFileDialogsAreTitledForWhatTheyChoose() {
        QFETCH(QWebEnginePage::FileSelectionMode, mode);
        QFETCH(QString, title);
        // The view, and its page with it, goes before the profile.
        QWebEngineProfile profile;
        QWebEngineView view(&window_);
        auto* page = new FilePage(&profile, &view);
        view.setPage(page);
        DialogAnswers answers({DialogAnswers::Cancel()});
        // The call returns only once its dialog has been answered; a cancelled dialog gives an
        // empty list.
        QCOMPARE(page->chooseFiles(mode, {}, {}), QStringList());
        // Checked before the first entry is used, and it also shows that one choice opens one
        // dialog.
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen[0].title, title);
    }
};

int main(int argc, char* argv[]) {
    // Qt takes this attribute into account only if it is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    MapHangingHost();
    // Holds a widget, so it has to be created after the application and destroyed before it.
    CashierTextsShownTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_CashierTextsShown.moc"
