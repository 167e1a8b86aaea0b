#include "browser/PageDialogs.h"

#include "browser/CashierTexts.h"
#include "ui/CashierTexts.h"
#include "ui/WindowBoxes.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// What a box says around the page's message.
struct BoxLook {
    QString title;
    QString acceptText = ui::CashierTexts::Ok;
    QString rejectText; // empty: no second button
};

namespace {

namespace CashierTexts = browser::CashierTexts;

struct Answer {
    bool accepted = false;
    bool blockTheRest = false;
};

// One box: the message, an entry field for prompt(), the way out when offered, and its buttons.
Answer Ask(QWidget* owner, const BoxLook& look, const QString& message, QString* text,
           bool offerWayOut) {
    QDialog dialog(owner);
    dialog.setObjectName("JavaScriptDialog");
    dialog.setWindowTitle(look.title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(message);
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
        wayOut = new QCheckBox(CashierTexts::BlockPageBoxes);
        layout->addWidget(wayOut);
    }
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(look.acceptText, QDialogButtonBox::AcceptRole)->setDefault(true);
    if (!look.rejectText.isEmpty())
        buttons->addButton(look.rejectText, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    Answer answer;
    answer.accepted = WindowBoxes::Exec(dialog) == QDialog::Accepted;
    answer.blockTheRest = wayOut && wayOut->isChecked();
    if (entry && answer.accepted)
        *text = entry->text();
    return answer;
}

// The page's own dialogs, captioned with the site that opens them.
BoxLook PageBox(const QUrl& origin, bool withCancel) {
    return {CashierTexts::PageBoxTitle(origin.host()), ui::CashierTexts::Ok,
            withCancel ? ui::CashierTexts::Cancel : QString()};
}

// The browser's own question before a page with a leave handler is left; the page has no say in
// its text.
BoxLook LeaveBox() {
    return {CashierTexts::LeaveTitle, CashierTexts::Leave, CashierTexts::Stay};
}

} // namespace

PageDialogs::Offer PageDialogs::Next(qint64 nowMs) {
    if (blocked_)
        return Offer::Blocked;
    recentMs_.removeIf([nowMs](qint64 shownMs) { return nowMs - shownMs >= RunMs; });
    recentMs_.append(nowMs);
    return recentMs_.size() > PlainBoxes ? Offer::WithWayOut : Offer::Plain;
}

void PageDialogs::Reset() {
    recentMs_.clear();
    blocked_ = false;
}

bool PageDialogs::Show(QWidget* owner, const BoxLook& look, const QString& message, QString* text,
                       bool blockedAnswer) {
    const Offer offer = Next(QDateTime::currentMSecsSinceEpoch());
    if (offer == Offer::Blocked)
        return blockedAnswer;
    const Answer answer = Ask(owner, look, message, text, offer == Offer::WithWayOut);
    if (answer.blockTheRest)
        Block();
    return answer.accepted;
}

void PageDialogs::Alert(QWidget* owner, const QUrl& origin, const QString& message) {
    Show(owner, PageBox(origin, false), message, nullptr, false);
}

bool PageDialogs::Confirm(QWidget* owner, const QUrl& origin, const QString& message) {
    return Show(owner, PageBox(origin, true), message, nullptr, false);
}

bool PageDialogs::Leave(QWidget* owner) {
    // A page whose dialogs are blocked cannot keep the cashier on it either.
    return Show(owner, LeaveBox(), CashierTexts::LeaveQuestion, nullptr, true);
}

bool PageDialogs::Prompt(QWidget* owner, const QUrl& origin, const QString& message,
                         const QString& defaultValue, QString* result) {
    QString text = defaultValue;
    if (!Show(owner, PageBox(origin, true), message, &text, false))
        return false;
    *result = text;
    return true;
}
