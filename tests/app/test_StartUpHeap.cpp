// The main window hands the start-up heap back once the portal's start page has loaded, and not
// before: until then glibc's own faster behaviour is left alone.

#include "app/FMain.h"
#include "portal/PortalAddresses.h"
#include "tests/support/HeapProbe.h"

#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

class StartUpHeapTest : public QObject {
    Q_OBJECT

private slots:
    void releasedWhenTheStartPageHasLoaded() {
        if (!GlibcAllocator())
            QSKIP("the sanitizer's allocator stands in for glibc's");
        auto main = std::make_unique<TMain>();
        QWebEngineView* view = main->Chromium1->View();
        QSignalSpy loads(view, &QWebEngineView::loadFinished);
        main->show();
        QVERIFY(!LaterLargeBlockIsMapped());

        QTRY_VERIFY_WITH_TIMEOUT(view->url() == QUrl(PortalRootUrl()) && !loads.isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(LaterLargeBlockIsMapped(), 5000);
    }
};

QTEST_MAIN(StartUpHeapTest)
#include "test_StartUpHeap.moc"
