// A close of the main window that the window system asks for reaches the page's leave question,
// however the platform sends it: X11's window manager sends a spontaneous close event, Wayland's
// compositor a close of the window, which Qt delivers as the program's own close() would.

#include "BuildSettings.h"
#include "app/FMain.h"
#include "browser/TChromium.h"
#include "tests/support/DialogAnswers.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {

const QString Portal = QString("https://") + KESTRAVA_PORTAL_HOST;

QString Evaluate(QWebEnginePage* page, const QString& script) {
    QString result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return "(no answer)";
    return result;
}

void Answer(QWidget* dialog, QDialogButtonBox::ButtonRole role) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>())
        if (buttons->buttonRole(button) == role)
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

} // namespace

class MainWindowCloseTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TMain> main_;

    QWebEnginePage* Page() const { return main_->Chromium1->Browser().Page(); }

    // The page asks before it is left, and the cashier has touched it: only then does the engine
    // ask.
    void OpenPageThatAsksBeforeLeaving() {
        const QString url = Portal + "/Page/leave-on-close";
        main_->Chromium1->Load(url);
        QTRY_VERIFY_WITH_TIMEOUT(
            main_->Chromium1->Browser().MainFrame().GetUrl() == url && !Page()->isLoading(), 15000);
        Page()->runJavaScript("window.onbeforeunload = function (event) {"
                              " event.preventDefault(); event.returnValue = ''; };");
        QWidget* input = main_->Chromium1->View()->focusProxy();
        QTest::mouseClick(input, Qt::LeftButton, {},
                          QPoint(input->width() / 2, input->height() - 10));
        QTRY_COMPARE_WITH_TIMEOUT(
            Evaluate(Page(), "String(navigator.userActivation.hasBeenActive)"), QString("true"),
            10000);
    }

private slots:
    void initTestCase() {
        main_ = std::make_unique<TMain>();
        main_->show();
        QTRY_VERIFY_WITH_TIMEOUT(main_->Chromium1->Browser().MainFrame().GetUrl() == Portal + "/" &&
                                     !Page()->isLoading(),
                                 15000);
    }

    void aCloseOfTheWindowAsksThePageAndKalKeepsTheWindow() {
        OpenPageThatAsksBeforeLeaving();
        DialogAnswers asked(
            {[](QWidget* dialog) { Answer(dialog, QDialogButtonBox::RejectRole); }});
        // What Qt's Wayland platform does with the compositor's close.
        main_->windowHandle()->close();
        QTRY_COMPARE_WITH_TIMEOUT(asked.seen.size(), 1, 10000);
        QCOMPARE(asked.seen[0].title, QString("Sayfadan ayrılıyorsunuz"));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        QVERIFY(main_->isVisible());
        QCOMPARE(Evaluate(Page(), "'still here'"), QString("still here"));
    }

    void cleanupTestCase() { main_.reset(); }
};

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    MainWindowCloseTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_MainWindowClose.moc"
