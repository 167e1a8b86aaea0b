#include "browser/RecoveryNotice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Amber, as a warning the cashier must read; the button dark on it. Nothing the engine draws
// for its own pages has these colours.
const QString NoticeStyle = R"(
RecoveryNotice { background: #fce8b2; border-bottom: 2px solid #c99a2e; }
RecoveryNotice QLabel { color: #2b2100; background: transparent; }
RecoveryNotice QPushButton { color: #ffffff; background: #7a4b00; border: none;
                             border-radius: 3px; padding: 8px 18px; }
RecoveryNotice QPushButton:hover { background: #8f5900; }
RecoveryNotice QPushButton:pressed { background: #5e3a00; }
)";

} // namespace

RecoveryNotice::RecoveryNotice(QWidget* view)
    : QFrame(view), text_(new QLabel(this)), button_(new QPushButton(this)) {
    setObjectName("RecoveryNotice");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(NoticeStyle);
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    setFont(font);

    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(16);
    layout->addWidget(text_, 1);
    layout->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QPushButton::clicked, this, &RecoveryNotice::ButtonClicked);

    // No layout of the view holds the notice, so it learns of a new width from the view's resize
    // events.
    view->installEventFilter(this);
    // A child that is not hidden explicitly would appear together with its parent.
    hide();
}

void RecoveryNotice::Show(const QString& text, const QString& buttonText) {
    text_->setText(text);
    button_->setText(buttonText);
    button_->setVisible(!buttonText.isEmpty());
    Place();
    // Children the view gained after the notice was made would otherwise lie above it.
    raise();
    show();
}

void RecoveryNotice::SetText(const QString& text) {
    if (text_->text() == text)
        return;
    text_->setText(text);
    Place();
}

void RecoveryNotice::Place() {
    const int width = parentWidget()->width();
    // The text wraps, so a narrower view needs a taller notice: the height must be worked out from
    // the width.
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    setGeometry(0, 0, width, height);
}

bool RecoveryNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        Place();
    // The engine gives the view a new widget for the page when a new render process starts
    // (after a death, on the next load that is tried), and that widget would cover the notice.
    if (watched == parent() && event->type() == QEvent::ChildAdded && isVisible())
        QMetaObject::invokeMethod(
            this, [this] { raise(); }, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}
