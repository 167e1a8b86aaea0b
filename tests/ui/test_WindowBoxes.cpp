// The boxes over a window and the window's end, on a private display.

#include "ui/WindowBoxes.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {
// A box that may refuse to be rejected, as one that takes no Escape does.
class BoxThatMayRefuseReject : public QDialog {
public:
    BoxThatMayRefuseReject(QWidget* parent, bool refuses) : QDialog(parent), refuses_(refuses) {}
    void reject() override {
        if (!refuses_)
            QDialog::reject();
    }

private:
    bool refuses_;
};
} // namespace

class WindowBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void aWindowToBeDeletedUnderARunningBoxGoesOnlyOnceTheBoxHasReturned() {
        QPointer<QWidget> window = new QWidget;
        window->show();
        bool keptWhileRunning = false;
        {
            // The box is a stack child of the window, so this block must end before the event loop
            // deletes the window, which would delete its children too.
            QDialog box(window);
            QTimer::singleShot(50, [&] {
                WindowBoxes::Of(window)->DeleteWindow();
                // What the event loop does with deferred deletions, at once.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                keptWhileRunning = !window.isNull() && !window->isVisible();
            });
            QCOMPARE(WindowBoxes::Exec(box), int(QDialog::Rejected));
            QVERIFY(keptWhileRunning);
            // Once Exec has returned the deletion is only posted, so the window still exists here.
            QVERIFY(!window.isNull());
        }
        QTRY_VERIFY(window.isNull());
    }

    void nestedBoxesKeepTheWindowUntilTheOutermostReturns() {
        QPointer<QWidget> window = new QWidget;
        window->show();
        QList<int> results;
        {
            QDialog outer(window);
            QTimer::singleShot(50, [&] {
                QDialog inner(window);
                // Two boxes are running now: the inner return lowers the count from 2 to 1, which
                // must not post the deletion.
                QTimer::singleShot(50, [&] { WindowBoxes::Of(window)->DeleteWindow(); });
                results << WindowBoxes::Exec(inner);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                results << (window.isNull() ? -1 : 1);
            });
            results << WindowBoxes::Exec(outer);
            QVERIFY(!window.isNull());
        }
        // In order: the inner result, 1 for a window still alive after it, the outer result.
        QCOMPARE(results, (QList<int>{QDialog::Rejected, 1, QDialog::Rejected}));
        QTRY_VERIFY(window.isNull());
    }

    void aBoxWithoutALoopIsRejectedAndGoesWithItsWindow() {
        QPointer<QWidget> window = new QWidget;
        window->show();
        QPointer<QDialog> box = new QDialog(window);
        QList<int> finished;
        connect(box, &QDialog::finished, this, [&](int result) { finished << result; });
        WindowBoxes::Open(box);
        QTRY_VERIFY(box->isVisible());
        WindowBoxes::Of(window)->DeleteWindow();
        // No loop has to unwind, so the rejection arrives inside DeleteWindow itself.
        QCOMPARE(finished, QList<int>{QDialog::Rejected});
        QTRY_VERIFY(window.isNull());
        QVERIFY(box.isNull());
    }

    void rejectingTheBoxesAnswersThemAndKeepsTheWindow() {
        QWidget window;
        window.show();
        QDialog box(&window);
        QTimer::singleShot(50, [&] { WindowBoxes::Of(&window)->RejectAll(); });
        QCOMPARE(WindowBoxes::Exec(box), int(QDialog::Rejected));
        // Would carry out a wrongly posted deletion now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isVisible());
        // Later boxes open as usual.
        QTimer::singleShot(50, &box, &QDialog::accept);
        QCOMPARE(WindowBoxes::Exec(box), int(QDialog::Accepted));
    }

    // Whoever waits for the box's answer must not act on a window that is going, also when the
    // box's own accepted handler made it go, and whatever the box does with the reject that
    // follows (a plain box takes it, one that refuses Escape ignores it).
    void aBoxWhoseWindowGoesWhileItsAcceptedHandlerRunsIsRejected_data() {
        QTest::addColumn<bool>("refusesReject");
        QTest::newRow("a plain box") << false;
        QTest::newRow("a box that refuses a reject") << true;
    }
    void aBoxWhoseWindowGoesWhileItsAcceptedHandlerRunsIsRejected() {
        QFETCH(bool, refusesReject);
        QPointer<QWidget> window = new QWidget;
        window->show();
        int result = -1;
        {
            BoxThatMayRefuseReject box(window, refusesReject);
            connect(&box, &QDialog::accepted, window,
                    [&] { WindowBoxes::Of(window)->DeleteWindow(); });
            QTimer::singleShot(50, &box, &QDialog::accept);
            result = WindowBoxes::Exec(box);
            QVERIFY(!window.isNull());
        }
        QCOMPARE(result, int(QDialog::Rejected));
        QTRY_VERIFY(window.isNull());
    }

    void aWindowThatIsGoingOpensNoMoreBoxes() {
        QPointer<QWidget> window = new QWidget;
        window->show();
        QDialog outer(window);
        int late = -1;
        QTimer::singleShot(50, [&] {
            WindowBoxes::Of(window)->DeleteWindow();
            // Nobody answers it: shown, it would hold the test.
            QDialog box(window);
            // Returns without entering a loop; -1 would mean this line was never reached.
            late = WindowBoxes::Exec(box);
        });
        QCOMPARE(WindowBoxes::Exec(outer), int(QDialog::Rejected));
        QCOMPARE(late, int(QDialog::Rejected));
        // Detached because outer lives on the stack and the window would otherwise delete it as a
        // child.
        outer.setParent(nullptr);
        QTRY_VERIFY(window.isNull());
    }
};

QTEST_MAIN(WindowBoxesTest)
#include "test_WindowBoxes.moc"
