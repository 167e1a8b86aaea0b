#include "browser/PopupWindow.h"

#include "browser/BrowserPage.h"
#include "browser/CashierTexts.h"
#include "browser/LoadingSign.h"
#include "browser/PageContextMenu.h"
#include "browser/PageZoom.h"
#include "browser/PopupRoom.h"
#include "ui/WindowBoxes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <algorithm>

namespace {

constexpr QSize DefaultSize(800, 600);

// The screen a new popup opens on: the one of the window the cashier is working in.
QScreen* OpeningScreen() {
    if (const QWidget* active = QApplication::activeWindow())
        return active->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

PopupWindow::PopupWindow(QWebEngineProfile* profile)
    : view_(new QWebEngineView(this)), page_(new BrowserPage(profile, view_)) {
    PopupRoom::Opened();
    // Closing the main window ends the program, popups or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setPage(page_);
    PageContextMenu::Use(view_);
    // They hear the page's loads after the control, and act on the view only, which the events'
    // handlers never read.
    LoadingSign::Use(view_, browser::CashierTexts::PageLoading);
    PageZoom::Use(view_);
    if (QScreen* screen = OpeningScreen())
        setScreen(screen);
    resize(Fitted(DefaultSize));

    // Ctrl+W closes the popup as the window manager's close does; the main window has no such key.
    auto* closeKey = new QAction(this);
    closeKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeKey, &QAction::triggered, this, &QWidget::close);
    addAction(closeKey);

    // After the page's own listener, which only answers a close the window asked for: either
    // order closes the window once.
    connect(page_, &QWebEnginePage::windowCloseRequested, this, [this] {
        closeAgreed_ = true;
        close();
    });
    connect(page_, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& geometry) {
        if (geometry.isValid())
            resize(Fitted(geometry.size()));
    });
}

PopupWindow::~PopupWindow() {
    Forget();
}

QSize PopupWindow::Fitted(QSize wanted) const {
    const QScreen* screen = this->screen();
    if (!screen)
        return wanted;
    // The window manager's frame, once the window has one; before, room for a title bar and
    // borders.
    QSize frame = frameGeometry().size() - size();
    if (frame.isNull()) {
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        frame = QSize(titleBar / 2, 2 * titleBar);
    }
    return wanted.boundedTo(screen->availableGeometry().size() - frame);
}

bool PopupWindow::AskPageFirst() {
    if (closeAgreed_ || page_->CloseAsked())
        return false;
    page_->AskToClose();
    return true;
}

namespace {

// The program is ending: its main window (the one window whose close ends the program) is
// gone, and Qt closes the windows that are left as it quits.
bool ProgramEnding() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::none_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->testAttribute(Qt::WA_QuitOnClose);
    });
}

} // namespace

void PopupWindow::closeEvent(QCloseEvent* event) {
    // Every close but the page's own and the program's end asks it first, whether the cashier's
    // close arrives spontaneous (X11) or as a close of the window (Wayland's compositor).
    if (!ProgramEnding() && AskPageFirst()) {
        event->ignore();
        return;
    }
    event->accept();
    Forget();
    // Not deleted on close by Qt: a box of the page may be running a loop over this window.
    WindowBoxes::Of(this)->DeleteWindow();
}

void PopupWindow::Forget() {
    if (!counted_)
        return;
    counted_ = false;
    PopupRoom::Closed();
}
