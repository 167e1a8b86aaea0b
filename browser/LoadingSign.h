#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QEvent;
class QLabel;
class QProgressBar;
class QWebEngineLoadingInfo;
class QWebEngineView;
class QWidget;

// What a view shows while its page's main frame loads: a thin line across the top of the view
// with the load's progress and the busy cursor over the page, and, while the view has shown no
// page yet, a short text over the blank page. The line and the text are widgets of the view's
// parent, over the view, so that a screen reader finds them (a view shows it only its page). All go
// at the load's end, whether it succeeded or failed (the recovery's notices say what comes after a
// failure). A load over within LineAfterMs shows nothing, and nothing is made or runs before a load
// lasts that long or between loads.
class LoadingSign : public QObject {
    Q_OBJECT
public:
    static constexpr int LineAfterMs = 300;
    static constexpr int TextAfterMs = 2'000;

    // Follows the page of view for the view's lifetime.
    static void Use(QWebEngineView* view, const QString& text);

private:
    LoadingSign(QWebEngineView* view, const QString& text);

    void OnLoadingChanged(const QWebEngineLoadingInfo& info);
    void OnLoadProgress(int progress);
    void OnTimeout();
    void Begin();
    void End();
    void ShowLine();
    void ShowText();
    // The busy cursor on the view and on each of its widgets (the engine's among them).
    void Cover();
    void SetBusyCursor(QWidget* widget);
    void Place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWebEngineView* view_;
    QString textWanted_;
    // Runs only while a load is under way: first until the line shows, then until the text does.
    QTimer timer_;
    bool loading_ = false;
    // A load of a web page has ended in the view: it is blank no more.
    bool pageShown_ = false;
    int progress_ = 0;
    QProgressBar* line_ = nullptr;
    QLabel* text_ = nullptr;
    // The widgets given the busy cursor, with the cursor each had of its own before.
    struct CursorKept {
        QPointer<QWidget> widget;
        bool hadOwn;
        Qt::CursorShape shape;
    };
    QList<CursorKept> cursors_;
};
