#pragma once
#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

// A notice below a browser view about a file a page offered: that it was saved
// (and under which name), refused or not saved, with a button that opens the saved file where
// the file can be opened, and one that puts the notice away. A widget of the window below the
// view, in the box layout the view sits in (as the site's bar above it), not page content: no
// page can change, cover or hide it, and it covers nothing of the page. One a view; a newer
// file's notice replaces the last.
class DownloadNotice : public QFrame {
    Q_OBJECT
public:
    // The view's notice, made the first time.
    static DownloadNotice* Of(QWidget* view);

    // Shows text, with the open button when opensWith is set.
    void Show(const QString& text, std::function<void()> opensWith = {});

private:
    explicit DownloadNotice(QWidget* view);
    static QWidget* HolderOf(QWidget* view);

    QWidget* view_;
    QLabel* text_;
    QPushButton* open_;
    QPushButton* close_;
    std::function<void()> openWith_;
};
