// The framework's dialogs as a cashier reads them: their captions and buttons, read from the
// boxes themselves while they are open, on a private display.

#include "ui/Application.h"
#include "ui/CashierTexts.h"
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

#include <functional>

using Opener = std::function<void()>;
Q_DECLARE_METATYPE(Opener)

namespace {

struct Seen {
    QString title;
    QStringList buttons;
};

// Opens a box with `open` and reads it once it is the modal widget, then closes it.
Seen ReadWhileOpen(const Opener& open) {
    Seen seen;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        reader.stop();
        seen.title = box->windowTitle();
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->isVisible())
                seen.buttons << button->text();
        box->reject();
    });
    reader.start(0);
    open();
    return seen;
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetApplicationTitle("Kestrava Tahsilat"); }

    void theBoxesSpeakTurkish_data() {
        using namespace ui::CashierTexts;
        QTest::addColumn<Opener>("open");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("input box") << Opener([] { InputBox(nullptr, "Kullanıcı", "Ad:", "kasa"); })
                                   << "Kullanıcı" << QStringList{Ok, Cancel};
        QTest::newRow("password box") << Opener([] { PasswordBox(nullptr, "Şifre", "Şifre:", ""); })
                                      << "Şifre" << QStringList{Ok, Cancel};
        QTest::newRow("message box")
            << Opener([] { MessageBox(nullptr, "Kaydedildi.", "Bilgi", MessageIcon::Information); })
            << "Bilgi" << QStringList{Ok};
        QTest::newRow("plain message") << Opener([] { ShowMessage(nullptr, "Kaydedildi."); })
                                       << "Kestrava Tahsilat" << QStringList{Ok};
    }

    void theBoxesSpeakTurkish() {
        QFETCH(Opener, open);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        const Seen seen = ReadWhileOpen(open);
        QCOMPARE(seen.title, title);
        QStringList shown = seen.buttons;
        shown.sort();
        buttons.sort();
        QCOMPARE(shown, buttons);
    }

    // The box that ends the program is the run-time library's, captioned as the framework does.
    void theRunTimeLibrarysBoxKeepsItsCaption() {
        const Seen seen =
            ReadWhileOpen([] { ShowApplicationError("Invalid CEF Library version"); });
        QCOMPARE(seen.title, ui::CashierTexts::ApplicationErrorCaption);
    }
};

QTEST_MAIN(DialogsTest)
#include "test_Dialogs.moc"
