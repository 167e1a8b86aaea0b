#include "browser/LoadingSign.h"

#include "browser/CashierTexts.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

constexpr int LineHeight = 3;

const QString LineStyle = R"(
QProgressBar { background: transparent; border: none; }
QProgressBar::chunk { background: #1a73e8; }
)";

const QString TextStyle = R"(
QLabel { background: #ffffff; color: #3c4043; border: 1px solid #dadce0; border-radius: 4px;
         padding: 12px 24px; }
)";

// The engine's code for a load given up for another (net::ERR_ABORTED).
constexpr int Aborted = -3;

// A load's end leaves something in the view: its page, or the engine's error page (which the
// recovery covers with its notice). A load given up, or the blank page, leaves the view blank.
bool ShowsPage(const QWebEngineLoadingInfo& info) {
    if (info.url().scheme() == QLatin1String("about"))
        return false;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        return true;
    return info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
           !(info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain &&
             info.errorCode() == Aborted);
}

} // namespace

void LoadingSign::Use(QWebEngineView* view, const QString& text) {
    new LoadingSign(view, text);
}

LoadingSign::LoadingSign(QWebEngineView* view, const QString& text)
    : QObject(view), view_(view), textWanted_(text) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &LoadingSign::OnTimeout);
    QWebEnginePage* page = view->page();
    connect(page, &QWebEnginePage::loadingChanged, this, &LoadingSign::OnLoadingChanged);
    connect(page, &QWebEnginePage::loadProgress, this, &LoadingSign::OnLoadProgress);
}

void LoadingSign::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        Begin();
        return;
    }
    // A stopped load may be one that a newer navigation replaced, still under way.
    if (view_->page()->isLoading())
        return;
    if (ShowsPage(info))
        pageShown_ = true;
    End();
}

void LoadingSign::OnLoadProgress(int progress) {
    progress_ = progress;
    if (line_ && line_->isVisible())
        line_->setValue(progress);
}

void LoadingSign::Begin() {
    if (loading_)
        return;
    loading_ = true;
    progress_ = 0;
    timer_.start(LineAfterMs);
}

void LoadingSign::End() {
    loading_ = false;
    timer_.stop();
    if (line_)
        line_->hide();
    if (text_)
        text_->hide();
    if (!cursors_.isEmpty())
        view_->removeEventFilter(this);
    // A cursor the engine has set since (the page's own) is the engine's to keep.
    for (const CursorKept& kept : std::as_const(cursors_)) {
        if (!kept.widget || kept.widget->cursor().shape() != Qt::BusyCursor)
            continue;
        if (kept.hadOwn)
            kept.widget->setCursor(kept.shape);
        else
            kept.widget->unsetCursor();
    }
    cursors_.clear();
}

void LoadingSign::OnTimeout() {
    if (!loading_)
        return;
    if (!line_ || line_->isHidden()) {
        ShowLine();
        if (!pageShown_ && !textWanted_.isEmpty())
            timer_.start(TextAfterMs - LineAfterMs);
        return;
    }
    ShowText();
}

void LoadingSign::ShowLine() {
    if (!line_) {
        line_ = new QProgressBar(view_->parentWidget());
        line_->setObjectName("LoadingLine");
        line_->setAccessibleName(textWanted_.isEmpty() ? browser::CashierTexts::PageLoading
                                                       : textWanted_);
        line_->setRange(0, 100);
        line_->setTextVisible(false);
        line_->setStyleSheet(LineStyle);
        line_->setFocusPolicy(Qt::NoFocus);
        line_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    line_->setValue(progress_);
    view_->installEventFilter(this);
    Place();
    line_->show();
    line_->raise();
    Cover();
}

void LoadingSign::ShowText() {
    if (!text_) {
        text_ = new QLabel(textWanted_, view_->parentWidget());
        text_->setObjectName("LoadingText");
        text_->setTextFormat(Qt::PlainText);
        text_->setStyleSheet(TextStyle);
        QFont font = text_->font();
        font.setPointSizeF(font.pointSizeF() * 1.25);
        text_->setFont(font);
        text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    text_->adjustSize();
    Place();
    text_->show();
    text_->raise();
}

void LoadingSign::SetBusyCursor(QWidget* widget) {
    for (const CursorKept& kept : std::as_const(cursors_))
        if (kept.widget == widget)
            return;
    const bool hadOwn = widget->testAttribute(Qt::WA_SetCursor);
    cursors_.append({widget, hadOwn, widget->cursor().shape()});
    widget->setCursor(Qt::BusyCursor);
}

void LoadingSign::Place() {
    const QRect area = view_->geometry();
    if (line_)
        line_->setGeometry(area.x(), area.y(), area.width(), LineHeight);
    if (text_)
        text_->move(area.x() + (area.width() - text_->width()) / 2,
                    area.y() + (area.height() - text_->height()) / 3);
}

// Watched only while the line shows.
bool LoadingSign::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        Place();
    // The engine gives the view a new widget for the page when a new render process starts,
    // with a cursor of its own. Still being made when this arrives.
    if (watched == view_ && event->type() == QEvent::ChildAdded)
        QMetaObject::invokeMethod(this, &LoadingSign::Cover, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void LoadingSign::Cover() {
    if (!line_ || line_->isHidden())
        return;
    SetBusyCursor(view_);
    for (QWidget* child : view_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        SetBusyCursor(child);
}
