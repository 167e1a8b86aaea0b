#include "browser/DownloadNotice.h"

#include "browser/CashierTexts.h"
#include "browser/NoticeBarLayout.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The look of the window's other notices (RecoveryBar), in a calmer colour: the cashier
// asked for the file and need not be warned.
const QString NoticeStyle = R"(
DownloadNotice { background: #dcefe0; border-top: 2px solid #4f8f5c; }
DownloadNotice QLabel { color: #10301a; background: transparent; }
DownloadNotice QPushButton { color: #ffffff; background: #2f6b3c; border: none;
                             border-radius: 3px; padding: 8px 18px; }
DownloadNotice QPushButton:hover { background: #387d47; }
DownloadNotice QPushButton:pressed { background: #24552f; }
DownloadNotice QPushButton#DownloadNoticeClose { color: #10301a; background: transparent;
                                                 border: 1px solid #4f8f5c; }
)";

} // namespace

QWidget* DownloadNotice::HolderOf(QWidget* view) {
    return view->parentWidget() ? view->parentWidget() : view;
}

DownloadNotice* DownloadNotice::Of(QWidget* view) {
    for (auto* notice :
         HolderOf(view)->findChildren<DownloadNotice*>(QString(), Qt::FindDirectChildrenOnly))
        if (notice->view_ == view)
            return notice;
    return new DownloadNotice(view);
}

DownloadNotice::DownloadNotice(QWidget* view)
    : QFrame(HolderOf(view)), view_(view), text_(new QLabel(this)),
      open_(new QPushButton(browser::CashierTexts::OpenFile, this)),
      close_(new QPushButton(browser::CashierTexts::CloseNotice, this)) {
    setObjectName("DownloadNotice");
    close_->setObjectName("DownloadNoticeClose");
    LayOutNoticeBar(this, NoticeStyle, text_, {open_, close_});
    connect(open_, &QPushButton::clicked, this, [this] {
        if (openWith_)
            openWith_();
    });
    connect(close_, &QPushButton::clicked, this, &QWidget::hide);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
    // Below the page, as the site's bar is above it: the page keeps all of its room but the
    // notice's, and nothing of it is covered.
    if (auto* box = qobject_cast<QBoxLayout*>(parentWidget()->layout());
        box && box->indexOf(view) >= 0)
        box->insertWidget(box->indexOf(view) + 1, this);
}

void DownloadNotice::Show(const QString& text, std::function<void()> opensWith) {
    text_->setText(text);
    openWith_ = std::move(opensWith);
    open_->setVisible(bool(openWith_));
    show();
}
