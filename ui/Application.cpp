/*
 * Holds one application title for the process and shows two blocking error boxes, one captioned
 * with that title, the other with a fixed caption.
 */
#include "ui/Application.h"

#include "base/RuntimeError.h"
#include "ui/CashierTexts.h"

#include <QApplication>
#include <QMessageBox>

namespace {
// Empty until SetApplicationTitle runs; ShowException reads it anew for each box.
QString applicationTitle;
}

void SetApplicationTitle(const QString& title) {
    applicationTitle = title;
}

QString ApplicationTitle() {
    return applicationTitle;
}

void ShowException(const std::exception& error) {
    // The bytes of what() must be UTF-8, or non-ASCII letters come out garbled.
    QMessageBox box(QMessageBox::Critical, applicationTitle, QString::fromUtf8(error.what()),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName("ErrorDialog");
    box.exec();
}

void ShowApplicationError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, ui::CashierTexts::ApplicationErrorCaption, message,
                    QMessageBox::Ok);
    box.setObjectName("ApplicationError");
    box.exec();
}
