#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// The boxes a page has open over its window: the print dialog, JavaScript's boxes, the file box.
// A box that must answer the page at once runs a nested event loop, with the page's own code
// below it on the stack, so neither its window nor the page may be deleted until it has
// returned. A window that is to go therefore rejects its boxes first and is deleted once the
// last nested one has returned; until then it is only hidden.
class WindowBoxes : public QObject {
    Q_OBJECT
public:
    // The boxes of window, made on first use (a child of window).
    static WindowBoxes* Of(QWidget* window);

    // Runs dialog modally over its parent's window and returns its result: QDialog::Rejected
    // when the window's boxes were rejected meanwhile, or when the window is already going.
    static int Exec(QDialog& dialog);
    // Shows dialog (on the heap, a child of its window) without a nested loop.
    static void Open(QDialog* dialog);

    // Rejects every box open over the window, e.g. because the document that asked is gone.
    void RejectAll();
    // Rejects every box and deletes the window, at once or when the last running box returns.
    void DeleteWindow();
    bool WindowGoing() const { return windowGoing_; }

private:
    explicit WindowBoxes(QWidget* window);
    int Run(QDialog& dialog);
    void DeleteWindowWhenIdle();

    QWidget* window_;
    QList<QPointer<QDialog>> open_;
    int running_ = 0;
    bool windowGoing_ = false;
};
