// The main window hands the start-up heap back once the portal's start page has loaded, and not
// before: until then glibc's own faster behaviour is left alone; and once more when the page's
// first frames have been drawn. Nothing the program does before then may raise glibc's
// threshold for mapping a large block on its own beyond what drawing the window raises it to, or
// the window's large buffers made meanwhile stay in the heap.

#include "app/FMain.h"
#include "credentials/CredentialsFile.h"
#include "portal/PortalAddresses.h"
#include "tests/support/HeapProbe.h"

#include <QFile>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

constexpr size_t MiB = 1024 * 1024;
void* volatile Kept = nullptr; // keeps the compiler from dropping the block

// Whether a block of this size comes as a mapping of its own. Asking once changes the answer for
// smaller sizes later (a mapped block freed raises the threshold to its size): ask at the end.
bool BlockIsMapped(size_t size) {
    const size_t mappedBefore = mallinfo2().hblkhd;
    void* block = std::malloc(size);
    std::memset(block, 3, size);
    Kept = block;
    const bool mapped = mallinfo2().hblkhd >= mappedBefore + size;
    std::free(block);
    return mapped;
}

} // namespace

class StartUpHeapTest : public QObject {
    Q_OBJECT

private slots:
    // First: no window has been drawn yet, so nothing but the read has moved the threshold.
    void loginReadLeavesLargeBlocksMapped() {
        if (!GlibcAllocator())
            QSKIP("the sanitizer's allocator stands in for glibc's");
        WriteCredentials("kasiyer.01", "Gizli-Şifre 2024!");
        const StoredCredentials stored = ReadCredentials();
        QFile::remove(CredentialsFilePath());
        QCOMPARE(stored.userName, QString("kasiyer.01"));
        QCOMPARE(stored.password, QString("Gizli-Şifre 2024!"));

        QVERIFY(BlockIsMapped(2 * MiB));
    }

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

    // Drawing the start page's first frames after its load frees memory in the heap below
    // blocks that stay; once those frames are drawn, the window hands the free pages back too.
    void freePagesGivenBackOnceTheFirstFramesAreDrawn() {
        if (!GlibcAllocator())
            QSKIP("the sanitizer's allocator stands in for glibc's");
        auto main = std::make_unique<TMain>();
        QWebEngineView* view = main->Chromium1->View();
        QSignalSpy loads(view, &QWebEngineView::loadFinished);
        main->showMaximized();
        QTRY_VERIFY_WITH_TIMEOUT(view->url() == QUrl(PortalRootUrl()) && !loads.isEmpty(), 20000);

        // Without the second hand-back 0.9–1.5 MiB is left free here, with it under 8 KiB.
        QTest::qWait(2500);
        const size_t leftFree = FreeHeapKiBGivenBack();
        QVERIFY2(leftFree < 256, qPrintable(QString("%1 KiB of free heap kept").arg(leftFree)));
    }
};

QTEST_MAIN(StartUpHeapTest)
#include "test_StartUpHeap.moc"
