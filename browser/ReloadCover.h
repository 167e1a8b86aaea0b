#pragma once
#include <QLabel>

// Over the whole of a browser view whose render process died, until the page is back: says that
// the page is being loaded again, instead of a blank area. A widget of the window, not page
// content.
class ReloadCover : public QLabel {
    Q_OBJECT
public:
    explicit ReloadCover(QWidget* view);
};
