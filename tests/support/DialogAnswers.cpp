/*
 * Polls for the active modal dialog on a timer, records what it shows and hands it to the next
 * prepared answer. The timer keeps firing inside the dialog's own event loop, so a test can make a
 * blocking call and still have it answered. Answers are used up in order, and they close dialogs
 * through queued calls that run after Poll has returned.
 */
#include "tests/support/DialogAnswers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

DialogAnswers::DialogAnswers(QList<Answer> answers) : answers_(std::move(answers)) {
    connect(&timer_, &QTimer::timeout, this, &DialogAnswers::Poll);
    timer_.start(10);
}

void DialogAnswers::Poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
        return;
    // Marked before answering, because the dialog can still be visible at the next tick and would
    // then be recorded twice and use up a second answer.
    dialog->setProperty("answered", true);

    SeenDialog record;
    record.className = dialog->metaObject()->className();
    record.title = dialog->windowTitle();
    // Dialogs of other kinds keep the defaults: empty text and icon, and 0 buttons.
    if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
        record.text = input->labelText();
        record.masked = input->textEchoMode() == QLineEdit::Password;
        record.buttons = int(input->findChildren<QPushButton*>().size());
    } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        record.text = box->text();
        record.buttons = int(box->buttons().size());
        switch (box->icon()) {
        case QMessageBox::Warning:
            record.icon = "warning";
            break;
        case QMessageBox::Critical:
            record.icon = "critical";
            break;
        case QMessageBox::Information:
            record.icon = "information";
            break;
        default:
            record.icon = "none";
        }
    }
    seen.append(record);

    if (answers_.isEmpty())
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    else
        answers_.takeFirst()(dialog);
}

DialogAnswers::Answer DialogAnswers::Type(const QString& text) {
    return [text](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        // A prepared text that meets another kind of dialog cancels it, so the test goes on
        // instead of hanging.
        if (!input) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        input->setTextValue(text);
        QMetaObject::invokeMethod(input, "accept", Qt::QueuedConnection);
    };
}

DialogAnswers::Answer DialogAnswers::Cancel() {
    return
        [](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); };
}

DialogAnswers::Answer DialogAnswers::Ok() {
    return [](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            QMetaObject::invokeMethod(box->button(QMessageBox::Ok), "click", Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    };
}
