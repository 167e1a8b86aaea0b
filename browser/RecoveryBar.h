#pragma once
#include <QFrame>

class QLabel;
class QPushButton;

// A bar across the top of a browser view, over the page: what the program is doing about a page
// that could not be shown, with at most one button. It is a widget of the window,
// not page content, so that no page can change or hide it.
class RecoveryBar : public QFrame {
    Q_OBJECT
public:
    explicit RecoveryBar(QWidget* view);

    // Shows the bar with text and a button captioned buttonText (none when empty).
    void Show(const QString& text, const QString& buttonText);
    void SetText(const QString& text);

signals:
    void ButtonClicked();

private:
    void Place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* text_;
    QPushButton* button_;
};
