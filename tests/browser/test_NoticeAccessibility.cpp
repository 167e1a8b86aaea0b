// What a screen reader finds of the notices in a window: each an alert named by its text, listed
// once in its window's tree, whether it lies over the page or below it.

#include "browser/DownloadNotice.h"
#include "browser/NoticeAccessibility.h"
#include "browser/RecoveryBar.h"
#include "browser/ReloadCover.h"

#include <QAccessible>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtTest>
#include <functional>

namespace {

// How often the tree below iface holds an interface of widget.
int TimesListed(QAccessibleInterface* iface, const QWidget* widget) {
    // Walks the whole tree depth first and counts the root too. Interfaces are compared by the
    // object behind them, so a widget reached by two paths gives 2 and one left out gives 0.
    int times = iface->object() == widget ? 1 : 0;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i))
            times += TimesListed(child, widget);
    return times;
}

} // namespace

class NoticeAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Installed before any case asks for an interface: Qt keeps the interface it once made for an
    // object, so a later installation would not change it.
    void initTestCase() { InstallNoticeAccessibility(); }

    void eachNoticeIsAnAlertWithItsTextListedOnceByItsWindow_data() {
        QTest::addColumn<std::function<QWidget*(QWidget * view, const QString& text)>>("show");
        QTest::addColumn<QString>("text");
        // The lambdas spell out QWidget* as their return type so that the deduced std::function is
        // exactly the column's type. Returning the notice's own type would make a different
        // function type, which the column does not accept.
        QTest::newRow("a file's notice")
            << std::function([](QWidget* view, const QString& text) -> QWidget* {
                   DownloadNotice* notice = DownloadNotice::Of(view);
                   notice->Show(text);
                   return notice;
               })
            << QString("Dosya kaydedildi: makbuz.pdf");
        QTest::newRow("the recovery's bar")
            << std::function([](QWidget* view, const QString& text) -> QWidget* {
                   auto* notice = new RecoveryBar(view);
                   notice->Show(text, QString());
                   return notice;
               })
            << QString("Portala ulaşılamıyor.");
        // The cover brings its own caption and ignores the text passed in, so the row's text has
        // to repeat that caption.
        QTest::newRow("the cover over a page being loaded again")
            << std::function([](QWidget* view, const QString&) -> QWidget* {
                   auto* cover = new ReloadCover(view);
                   cover->show();
                   return cover;
               })
            << QString("Sayfa yeniden yükleniyor…");
    }
    void eachNoticeIsAnAlertWithItsTextListedOnceByItsWindow() {
        QFETCH(std::function<QWidget*(QWidget*, const QString&)>, show);
        QFETCH(QString, text);
        // Each row builds a window of its own, so a notice from another row cannot be counted. The
        // notice goes with the window at the end.
        QMainWindow window;
        auto* holder = new QWidget(&window);
        auto* layout = new QVBoxLayout(holder);
        auto* view = new QWebEngineView(holder);
        layout->addWidget(view);
        window.setCentralWidget(holder);
        window.resize(640, 480);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QWidget* notice = show(view, text);
        QTRY_VERIFY(notice->isVisible());
        // Qt owns the interface and it must not be deleted here.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(notice);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::AlertMessage);
        QCOMPARE(iface->text(QAccessible::Name), text);
        QAccessibleInterface* windowIface = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(windowIface);
        // Exactly one: 0 would leave the notice out of reach for a screen reader walking the
        // window, and 2 would have it met twice.
        QCOMPARE(TimesListed(windowIface, notice), 1);
    }
};

int main(int argc, char* argv[]) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    NoticeAccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_NoticeAccessibility.moc"
