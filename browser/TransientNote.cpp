#include "browser/TransientNote.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int ShownMs = 5000;
}

void ShowTransientNote(QWidget* window, const QString& text) {
    // One notice a window: a page that keeps asking keeps the same one up.
    auto* notice = window->findChild<QLabel*>("Notice", Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint);
        notice->setObjectName("Notice");
        notice->setAttribute(Qt::WA_ShowWithoutActivating);
        notice->setTextFormat(Qt::PlainText);
        notice->setMargin(10);
        notice->setStyleSheet("background: #fff3c4; color: #3d3000; border: 1px solid #c9a400;");
        auto* timer = new QTimer(notice);
        timer->setObjectName("NoticeTimer");
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, notice, &QObject::deleteLater);
    }
    notice->setText(text);
    // The window system knows it by its text too.
    notice->setWindowTitle(text);
    notice->adjustSize();
    const QRect area = window->geometry();
    notice->move(area.x() + (area.width() - notice->width()) / 2, area.y() + 8);
    notice->show();
    notice->raise();
    notice->findChild<QTimer*>("NoticeTimer")->start(ShownMs);
}
