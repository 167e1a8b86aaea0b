// The keyboard in the program's own widgets, on a private display: Enter presses the focused
// button, the focused button wears a ring, and a menu bar handed the focus by its window's
// activation gives it back.

#include "ui/KeyboardRules.h"

#include <QDialog>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window with a field and a button, shown and active, the button focused.
struct ButtonWindow {
    QWidget window;
    QLineEdit* field = new QLineEdit(&window);
    QPushButton* button = new QPushButton("Şimdi dene", &window);

    explicit ButtonWindow(QWidget* parent = nullptr) : window(parent) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(button);
    }
};

bool ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class KeyboardRulesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KeyboardRules::Install(); }

    void enterPressesTheFocusedButtonOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("inDialog");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << false << 1;
        QTest::newRow("the keypad's Enter")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false << 1;
        QTest::newRow("Ctrl+Enter is another key")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false << 0;
        // A dialog's buttons take Enter by themselves: still one click, not two.
        QTest::newRow("Enter in a dialog")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true << 1;
    }

    void enterPressesTheFocusedButtonOnce() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, inDialog);
        QFETCH(int, clicks);
        QDialog dialog;
        ButtonWindow window(inDialog ? &dialog : nullptr);
        QWidget& shown = inDialog ? static_cast<QWidget&>(dialog) : window.window;
        if (inDialog)
            (new QVBoxLayout(&dialog))->addWidget(&window.window);
        QVERIFY(ShowActive(shown));
        window.button->setFocus();
        QTRY_VERIFY(window.button->hasFocus());
        QSignalSpy clicked(window.button, &QPushButton::clicked);

        QTest::keyClick(window.button, Qt::Key(key), modifiers);
        // A held key's repeats press nothing more.
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(window.button, &repeat);
        // A click would have come within the button's pressed look (100 ms) and more.
        QTest::qWait(400);
        QCOMPARE(clicked.count(), clicks);
    }

    void theFocusedButtonWearsARingThatFollowsTheFocus() {
        ButtonWindow window;
        QVERIFY(ShowActive(window.window));
        window.button->setFocus();
        QTRY_VERIFY(window.button->hasFocus());
        auto* ring = window.window.findChild<QFocusFrame*>();
        QVERIFY(ring);
        QCOMPARE(ring->widget(), window.button);
        QTRY_VERIFY(ring->isVisible());

        window.field->setFocus();
        QTRY_VERIFY(window.field->hasFocus());
        QTRY_VERIFY(!ring->isVisible());
    }

    void aMenuBarHandedTheFocusByTheWindowGivesItBack() {
        QMainWindow window;
        auto* bar = new QMenuBar(&window);
        bar->addMenu("Ayarlar")->addAction("Kullanıcı Bilgileri");
        bar->addAction("Hakkında");
        window.setMenuBar(bar);
        auto* field = new QLineEdit(&window);
        window.setCentralWidget(field);
        QVERIFY(ShowActive(window));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        // What the window's activation does after a box, when the bar kept its focus.
        bar->setFocus(Qt::ActiveWindowFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }
};

QTEST_MAIN(KeyboardRulesTest)
#include "test_KeyboardRules.moc"
