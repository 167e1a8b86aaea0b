#include "platform/PopupWindow.h"

#include "platform/BrowserPage.h"

#include <QVBoxLayout>
#include <QWebEngineView>

PopupWindow::PopupWindow(QWebEngineProfile* profile) : view_(new QWebEngineView(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Closing the main window ends the program, popups or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    auto* page = new BrowserPage(profile, view_);
    view_->setPage(page);
    resize(800, 600);

    connect(page, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(page, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& geometry) {
        if (geometry.isValid())
            resize(geometry.size());
    });
}

QWebEnginePage* PopupWindow::Page() const {
    return view_->page();
}
