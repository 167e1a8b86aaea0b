#include "browser/PopupWindow.h"

#include "browser/BrowserPage.h"
#include "browser/PageContextMenu.h"
#include "browser/PopupRoom.h"
#include "ui/WindowBoxes.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
int openPopups = 0;
}

PopupWindow::PopupWindow(QWebEngineProfile* profile)
    : view_(new QWebEngineView(this)), page_(new BrowserPage(profile, view_)) {
    ++openPopups;
    PopupRoom::Update();
    // Closing the main window ends the program, popups or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setPage(page_);
    PageContextMenu::Use(view_);
    resize(800, 600);

    connect(page_, &QWebEnginePage::windowCloseRequested, this, [this] {
        closeAgreed_ = true;
        close();
    });
    connect(page_, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& geometry) {
        if (geometry.isValid())
            resize(geometry.size());
    });
}

PopupWindow::~PopupWindow() {
    Forget();
}

int PopupWindow::OpenCount() {
    return openPopups;
}

void PopupWindow::closeEvent(QCloseEvent* event) {
    // Only the cashier's close asks, not the program's end; a close while the page has not
    // answered, and no question is open, goes at once.
    if (event->spontaneous() && !closeAgreed_ && !page_->CloseAsked()) {
        event->ignore();
        page_->AskToClose();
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
    --openPopups;
    PopupRoom::Update();
}
