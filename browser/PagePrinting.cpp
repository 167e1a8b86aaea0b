#include "browser/PagePrinting.h"

#include "browser/CashierTexts.h"
#include "ui/WindowBoxes.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace {

// One print dialog at a time in the whole program: a page that calls window.print() on a timer
// would otherwise stack dialogs (and their threads) without end.
bool printDialogOpen = false;

// The printer of one request: the dialog's while it is open (it goes with the dialog, and the
// dialog with its window), then the engine's until it reports the page printed.
class PrintJob : public QObject {
public:
    QPrinter printer{QPrinter::HighResolution};
};

// The layout chosen in the dialog, with margins no narrower than a printer can print: many
// printers clip the outer few millimetres, and the engine's own margins are narrower still.
QPageLayout SafeLayout(const QPrinter& printer) {
    QPageLayout layout = printer.pageLayout();
    const QMarginsF chosen = layout.margins(QPageLayout::Millimeter);
    const auto safe = [](qreal margin) { return qMax(margin, SafeMarginMm); };
    layout.setMinimumMargins(QMarginsF());
    layout.setUnits(QPageLayout::Millimeter);
    layout.setMargins(QMarginsF(safe(chosen.left()), safe(chosen.top()), safe(chosen.right()),
                                safe(chosen.bottom())));
    return layout;
}

bool PrintsToFile(const QPrinter& printer) {
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

void Print(QWebEngineView* view, PrintJob* job) {
    const QPageLayout layout = SafeLayout(job->printer);
    view->setProperty("printing", true);
    if (PrintsToFile(job->printer)) {
        // The engine writes the file itself, with the page's text in it; the printer's own PDF
        // would be one picture of the page. The printer goes with the dialog.
        const QString file = job->printer.outputFileName();
        const QPageRanges ranges = job->printer.pageRanges();
        QObject::connect(
            view, &QWebEngineView::pdfPrintingFinished, view,
            [view](const QString&, bool) { view->setProperty("printing", false); },
            Qt::SingleShotConnection);
        view->printToPdf(file, layout, ranges);
        return;
    }
    // Not the view's: the engine's print thread may still paint on the printer after a closed
    // popup's view has gone, and then no end is reported: such a printer is never freed.
    job->setParent(nullptr);
    job->printer.setPageLayout(layout);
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
    dialog->setWindowTitle(browser::CashierTexts::PrintTitle);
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
