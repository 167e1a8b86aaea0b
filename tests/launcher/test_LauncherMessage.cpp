// The launcher's message box as the person at the screen reads it, on a private display. The
// launcher makes its own application object, so this test has no Qt Test main: it reads the box
// from inside that application, once the box is open.

#include "launcher/CashierTexts.h"
#include "launcher/LaunchError.h"
#include "launcher/LauncherMessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

struct Seen {
    QString title;
    QString text;
    QStringList buttons;
};

Seen seen;

} // namespace

// Called when the launcher's application object is made: reads the box once it is the modal
// widget, then closes it.
static void ReadTheBoxOnceOpen() {
    auto* reader = new QTimer(qApp);
    QObject::connect(reader, &QTimer::timeout, [reader] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        reader->stop();
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (const QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        box->done(0);
    });
    reader->start(0);
}
Q_COREAPP_STARTUP_FUNCTION(ReadTheBoxOnceOpen)

int main(int argc, char* argv[]) {
    namespace texts = launcher::CashierTexts;
    const launcher::LaunchError error = launcher::NoExec("/home/kasa/.local/lib/kestrava-tahsilat");
    launcher::ShowLauncherMessage(error, argc, argv);
    struct Check {
        const char* what;
        QString shown;
        QString expected;
    };
    const Check checks[] = {
        {"caption", seen.title, texts::Title},
        {"text", seen.text, error.message},
        {"buttons", seen.buttons.join(" | "), texts::Ok},
    };
    int failed = 0;
    for (const Check& check : checks) {
        if (check.shown == check.expected)
            continue;
        std::fprintf(stderr, "FAIL: the box's %s: \"%s\", expected \"%s\"\n", check.what,
                     check.shown.toUtf8().constData(), check.expected.toUtf8().constData());
        ++failed;
    }
    std::printf("%s: %d of %zu checks failed\n", failed ? "FAIL" : "PASS", failed,
                std::size(checks));
    return failed ? 1 : 0;
}
