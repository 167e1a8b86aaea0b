#include "browser/RecoveryBar.h"

#include "browser/NoticeBarLayout.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Amber, as a warning the cashier must read; the button dark on it. Nothing the engine draws
// for its own pages has these colours.
const QString BarStyle = R"(
RecoveryBar { background: #fce8b2; border-bottom: 2px solid #c99a2e; }
RecoveryBar QLabel { color: #2b2100; background: transparent; }
RecoveryBar QPushButton { color: #ffffff; background: #7a4b00; border: none;
                             border-radius: 3px; padding: 8px 18px; }
RecoveryBar QPushButton:hover { background: #8f5900; }
RecoveryBar QPushButton:pressed { background: #5e3a00; }
)";

} // namespace

RecoveryBar::RecoveryBar(QWidget* view)
    : QFrame(view), text_(new QLabel(this)), button_(new QPushButton(this)) {
    setObjectName("RecoveryBar");
    LayOutNoticeBar(this, BarStyle, text_, {button_});
    connect(button_, &QPushButton::clicked, this, &RecoveryBar::ButtonClicked);

    view->installEventFilter(this);
    hide();
}

void RecoveryBar::Show(const QString& text, const QString& buttonText) {
    text_->setText(text);
    button_->setText(buttonText);
    button_->setVisible(!buttonText.isEmpty());
    Place();
    raise();
    show();
}

void RecoveryBar::SetText(const QString& text) {
    if (text_->text() == text)
        return;
    text_->setText(text);
    Place();
}

void RecoveryBar::Place() {
    const int width = parentWidget()->width();
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    setGeometry(0, 0, width, height);
}

bool RecoveryBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        Place();
    // The engine gives the view a new widget for the page when a new render process starts
    // (after a death, on the next load that is tried), and that widget would cover the notice.
    if (watched == parent() && event->type() == QEvent::ChildAdded && isVisible())
        QMetaObject::invokeMethod(
            this, [this] { raise(); }, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}
