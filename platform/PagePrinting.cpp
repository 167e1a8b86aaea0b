#include "platform/PagePrinting.h"

#include "platform/WindowBoxes.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace {

// One print dialog at a time in the whole program: a page that calls window.print() on a timer
// would otherwise stack dialogs (and their threads) without end.
bool printDialogOpen = false;

// The printer of one request: the dialog's while it is open, then the engine's until the page
// is printed. It goes with whichever holds it, so that a window that goes first takes it along.
class PrintJob : public QObject {
public:
    QPrinter printer{QPrinter::HighResolution};
};

void Print(QWebEngineView* view, PrintJob* job) {
    job->setParent(view);
    view->setProperty("printing", true);
    QObject::connect(
        view, &QWebEngineView::printFinished, job,
        [view, job](bool) {
            view->setProperty("printing", false);
            job->deleteLater();
        },
        Qt::SingleShotConnection);
    view->print(&job->printer);
}

} // namespace

void PrintPage(QWebEngineView* view) {
    // A second request while a job runs is dropped, and so is any request while the dialog is
    // open.
    if (printDialogOpen || view->property("printing").toBool())
        return;
    // On the heap and without a loop of its own: the page (a popup's, say) may close its window
    // while the dialog is open, and the dialog then goes with the window.
    auto* job = new PrintJob;
    auto* dialog = new QPrintDialog(&job->printer, view->window());
    job->setParent(dialog);
    dialog->setObjectName("PrintDialog");
    dialog->setWindowTitle("Yazdır");
    printDialogOpen = true;
    QObject::connect(dialog, &QObject::destroyed, [] { printDialogOpen = false; });
    QObject::connect(dialog, &QDialog::finished, view, [view, dialog, job](int chosen) {
        printDialogOpen = false;
        dialog->deleteLater();
        if (chosen == QDialog::Accepted)
            Print(view, job);
    });
    WindowBoxes::Open(dialog);
}
