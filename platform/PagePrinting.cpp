#include "platform/PagePrinting.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

void PrintPage(QWebEngineView* view) {
    // The engine prints one job at a time; a second request while one runs is dropped.
    if (view->property("printing").toBool())
        return;
    auto* printer = new QPrinter(QPrinter::HighResolution);
    QPrintDialog dialog(printer, view->window());
    dialog.setObjectName("PrintDialog");
    dialog.setWindowTitle("Yazdır");
    if (dialog.exec() != QDialog::Accepted) {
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
