#pragma once
#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

// A notice across the bottom of a browser view about a file a page offered: that it was saved
// (and under which name), refused or not saved, with a button that opens the saved file where
// the file can be opened, and one that puts the notice away. A widget of the window, not page
// content: no page can change or hide it. It lies over the view as the view's sibling, where
// the window's own widgets are, so that whatever reads the window reads it. One a view; a newer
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
    void Place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* view_;
    QLabel* text_;
    QPushButton* open_;
    QPushButton* close_;
    std::function<void()> openWith_;
};
