#include "ui/WindowBoxes.h"

#include <QDialog>
#include <QWidget>

WindowBoxes::WindowBoxes(QWidget* window) : QObject(window), window_(window) {}

WindowBoxes* WindowBoxes::Of(QWidget* window) {
    auto* boxes = window->findChild<WindowBoxes*>(QString(), Qt::FindDirectChildrenOnly);
    return boxes ? boxes : new WindowBoxes(window);
}

int WindowBoxes::Exec(QDialog& dialog) {
    QWidget* owner = dialog.parentWidget();
    return owner ? Of(owner->window())->Run(dialog) : dialog.exec();
}

void WindowBoxes::Open(QDialog* dialog) {
    QWidget* owner = dialog->parentWidget();
    WindowBoxes* boxes = owner ? Of(owner->window()) : nullptr;
    if (boxes && boxes->windowGoing_) {
        dialog->deleteLater();
        return;
    }
    if (boxes) {
        boxes->open_.removeAll(nullptr);
        boxes->open_.append(dialog);
    }
    dialog->open();
}

int WindowBoxes::Run(QDialog& dialog) {
    if (windowGoing_)
        return QDialog::Rejected;
    open_.removeAll(nullptr);
    open_.append(&dialog);
    ++running_;
    const int result = dialog.exec();
    --running_;
    open_.removeAll(&dialog);
    DeleteWindowWhenIdle();
    return windowGoing_ ? int(QDialog::Rejected) : result;
}

void WindowBoxes::RejectAll() {
    // A copy: reject() runs the box's own handlers, which may open or close boxes.
    const QList<QPointer<QDialog>> open = open_;
    for (const QPointer<QDialog>& dialog : open)
        if (dialog)
            dialog->reject();
}

void WindowBoxes::DeleteWindow() {
    windowGoing_ = true;
    // The boxes first, while they are shown: reject() ends a box's loop by hiding it.
    RejectAll();
    window_->hide();
    DeleteWindowWhenIdle();
}

void WindowBoxes::DeleteWindowWhenIdle() {
    // Deferred: the caller's frames (a page's virtual, among them) are still on the stack, and
    // the deletion runs only once control is back in the loop that called them.
    if (windowGoing_ && running_ == 0)
        window_->deleteLater();
}
