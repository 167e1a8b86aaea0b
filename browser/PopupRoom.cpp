#include "browser/PopupRoom.h"

#include "browser/CashierTexts.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

namespace {

constexpr int NoteShownMs = 5000;

int openPopups = 0;

QList<QPointer<QWebEnginePage>>& Pages() {
    static QList<QPointer<QWebEnginePage>> pages;
    return pages;
}

void Apply(QWebEnginePage* page, bool full) {
    // The engine checks it when the page asks for the window, before the page gets an answer.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !full);
}

// The room changed: every watched page is told.
void UpdateAll() {
    const bool full = PopupRoom::Full();
    Pages().removeAll(nullptr);
    for (const QPointer<QWebEnginePage>& page : Pages())
        Apply(page, full);
}

} // namespace

bool PopupRoom::Full() {
    return openPopups >= MaxOpenPopups;
}

void PopupRoom::Opened() {
    ++openPopups;
    UpdateAll();
}

void PopupRoom::Closed() {
    --openPopups;
    UpdateAll();
}

void PopupRoom::Watch(QWebEnginePage* page) {
    Pages().removeAll(nullptr);
    Pages().append(page);
    Apply(page, Full());
}

void PopupRoom::TellFull(QWebEngineView* view) {
    QWidget* window = view->window();
    // One note a window: a page that keeps asking keeps the same one up.
    auto* note = window->findChild<QLabel*>("Notice", Qt::FindDirectChildrenOnly);
    if (!note) {
        note = new QLabel(window);
        note->setObjectName("Notice");
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setMargin(10);
        note->setFocusPolicy(Qt::NoFocus);
        // It blocks nothing: a click on it reaches the page.
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        note->setStyleSheet("background: #fff3c4; color: #3d3000; border: 1px solid #c9a400;");
        auto* timer = new QTimer(note);
        timer->setObjectName("NoticeTimer");
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, note, &QObject::deleteLater);
    }
    note->setText(browser::CashierTexts::PopupCapNote(MaxOpenPopups));
    // Over the top of the page, as wide as its text or the page allows.
    const QRect page(view->mapTo(window, QPoint(0, 0)), view->size());
    const QMargins margins = note->contentsMargins();
    const int oneLine = note->fontMetrics().horizontalAdvance(note->text()) + 2 * note->margin() +
                        margins.left() + margins.right() + 2;
    const int width = std::min(oneLine, std::max(page.width() - 32, 100));
    note->resize(width, note->heightForWidth(width));
    note->move(page.x() + (page.width() - width) / 2, page.y() + 8);
    note->show();
    note->raise();
    note->findChild<QTimer*>("NoticeTimer")->start(NoteShownMs);
}
