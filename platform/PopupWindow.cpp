/*
 * Hosts one page in a window that deletes itself when closed, with a count of such windows shared
 * across the program. The page's own signals close and resize the window.
 */
#include "platform/PopupWindow.h"

#include "platform/BrowserPage.h"

#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
// Follows construction and destruction, so a closed window counts until it is deleted.
int openPopups = 0;
}

PopupWindow::PopupWindow(QWebEngineProfile* profile)
    : view_(new QWebEngineView(this)), page_(new BrowserPage(profile, view_)) {
    ++openPopups;
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program, popups or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setPage(page_);
    resize(800, 600);

    connect(page_, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(page_, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& geometry) {
        // Only the size is followed; the requested position is ignored.
        if (geometry.isValid())
            resize(geometry.size());
    });
}

PopupWindow::~PopupWindow() {
    --openPopups;
}

int PopupWindow::OpenCount() {
    return openPopups;
}
