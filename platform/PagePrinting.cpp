#include "platform/PagePrinting.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace {
// One print dialog at a time in the whole program: a page that calls window.print() on a timer
// would otherwise stack dialogs (and their threads) without end.
bool printDialogOpen = false;
} // namespace

void PrintPage(QWebEngineView* view) {
    // The engine prints one job at a time; a second request while one runs is dropped, and so
    // is any request while the dialog is open.
    if (printDialogOpen || view->property("printing").toBool())
        return;
    auto* printer = new QPrinter(QPrinter::HighResolution);
    QPrintDialog dialog(printer, view->window());
    dialog.setObjectName("PrintDialog");
    dialog.setWindowTitle("Yazdır");
    // A popup may close itself while its dialog is open.
    const QPointer<QWebEngineView> stillThere(view);
    printDialogOpen = true;
    const int chosen = dialog.exec();
    printDialogOpen = false;
    if (chosen != QDialog::Accepted || !stillThere) {
        delete printer;
        return;
    }
    view->setProperty("printing", true);
    // The printer must live until the engine has finished with it.
    QObject::connect(
        view, &QWebEngineView::printFinished, view,
        [view, printer](bool) {
            view->setProperty("printing", false);
            delete printer;
        },
        Qt::SingleShotConnection);
    view->print(printer);
}
