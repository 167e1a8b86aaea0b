/*
 * Shows a page's alert, confirm and prompt boxes and lets the user silence a page that opens too
 * many. The three public calls go through Show, which asks Next whether a box may open and then
 * has Ask build and run it. The times of recent boxes and the blocked flag are the state they
 * share. Once blocked, a request returns at once as if cancelled, until Reset.
 */
#include "platform/PageDialogs.h"

#include "platform/WindowBoxes.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

struct Answer {
    bool accepted = false;
    bool blockTheRest = false;
};

// One box: the page's message, an entry field for prompt(), the way out when offered, and OK
// (with Cancel for confirm() and prompt()).
Answer Ask(QWidget* owner, const QUrl& origin, const QString& message, bool withCancel,
           QString* text, bool offerWayOut) {
    QDialog dialog(owner);
    dialog.setObjectName("JavaScriptDialog");
    dialog.setWindowTitle(origin.host().isEmpty() ? QString("Sayfa diyor ki")
                                                  : origin.host() + " diyor ki");
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(message);
    // Plain text, so that markup in the page's message is shown as typed and not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    QLineEdit* entry = nullptr;
    if (text) {
        entry = new QLineEdit(*text);
        layout->addWidget(entry);
    }
    QCheckBox* wayOut = nullptr;
    if (offerWayOut) {
        wayOut = new QCheckBox("Bu sayfanın başka iletişim kutusu açmasını &engelle");
        layout->addWidget(wayOut);
    }
    auto* buttons = new QDialogButtonBox;
    buttons->addButton("Tamam", QDialogButtonBox::AcceptRole)->setDefault(true);
    if (withCancel)
        buttons->addButton("İptal", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    Answer answer;
    answer.accepted = WindowBoxes::Exec(dialog) == QDialog::Accepted;
    // The tick counts however the box was closed, so cancelling with it set blocks the page too.
    answer.blockTheRest = wayOut && wayOut->isChecked();
    // A cancelled prompt leaves the caller's text as it was.
    if (entry && answer.accepted)
        *text = entry->text();
    return answer;
}

} // namespace

// Counts the request itself before deciding: if PlainBoxes were 2, the third box within RunMs
// would be the first to offer the way out. Times that are RunMs old or older are dropped first, so
// a slow page keeps getting plain boxes.
PageDialogs::Offer PageDialogs::Next(qint64 nowMs) {
    if (blocked_)
        return Offer::Blocked;
    recentMs_.removeIf([nowMs](qint64 shownMs) { return nowMs - shownMs >= RunMs; });
    recentMs_.append(nowMs);
    return recentMs_.size() > PlainBoxes ? Offer::WithWayOut : Offer::Plain;
}

// Also lifts a block the user has set.
void PageDialogs::Reset() {
    recentMs_.clear();
    blocked_ = false;
}

bool PageDialogs::Show(QWidget* owner, const QUrl& origin, const QString& message, bool withCancel,
                       QString* text) {
    // The time is taken before the box opens, so the time it stays open counts towards RunMs.
    const Offer offer = Next(QDateTime::currentMSecsSinceEpoch());
    if (offer == Offer::Blocked)
        return false;
    const Answer answer = Ask(owner, origin, message, withCancel, text, offer == Offer::WithWayOut);
    if (answer.blockTheRest)
        Block();
    return answer.accepted;
}

void PageDialogs::Alert(QWidget* owner, const QUrl& origin, const QString& message) {
    Show(owner, origin, message, false, nullptr);
}

bool PageDialogs::Confirm(QWidget* owner, const QUrl& origin, const QString& message) {
    return Show(owner, origin, message, true, nullptr);
}

bool PageDialogs::Prompt(QWidget* owner, const QUrl& origin, const QString& message,
                         const QString& defaultValue, QString* result) {
    // Works on a copy, so *result is written only when the user accepts.
    QString text = defaultValue;
    if (!Show(owner, origin, message, true, &text))
        return false;
    *result = text;
    return true;
}
