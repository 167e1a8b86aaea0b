#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

// A page's sub-frames' events, which Qt 6.4 does not report: their loads start when the engine
// accepts their navigations, and a script in an isolated world that runs in every sub-frame
// reports each one's address and load event on the console. The page's own scripts can write to
// the console too, so a report can only ever stand for a sub-frame's event, never for the main
// frame's. The script does not run in every document (it was missing in some first documents of
// a new render process), so a sub-frame navigation the engine accepted and no script reported
// counts as loaded, once, at the main frame's next load end or when its script has not spoken
// within UnreportedFrameMs.
//
// The page hands it what it sees; each event goes out as one of its signals at once.
class SubFrameTracker : public QObject {
    Q_OBJECT
public:
    SubFrameTracker();

    // How long a sub-frame navigation may go without its document's report before it counts as
    // loaded anyway.
    static constexpr int UnreportedFrameMs = 1'500;

    // The report script, for the page's own scripts (a profile's stop running in a page whose
    // render process was killed).
    QWebEngineScript ReportScript() const;

    // The engine accepted a sub-frame's navigation to url: its load starts.
    void SubFrameNavigationAccepted(const QUrl& url, QWebEnginePage::NavigationType type);
    // A message on the page's console, from sourceId; only the script's own reports count.
    void ConsoleMessage(const QString& message, const QString& sourceId);
    // The main frame's load ended: the sub-frames of its document that did not report their
    // loads end before it does.
    void MainFrameLoadEnded();
    // The render process died, and the sub-frames' loads under way with its documents.
    void RenderProcessTerminated();

signals:
    void SubFrameLoadStarted(const QString& url);
    void SubFrameAddressChanged(const QString& url);
    void SubFrameLoaded(const QString& url);

private:
    // A sub-frame navigation the engine accepted, followed until its document reports.
    struct SubFrameNavigation {
        QString url;    // the last address: the request's, or its last redirect's
        qint64 sinceMs; // when the engine last accepted it
        bool addressReported = false;
        bool loadRaised = false; // counted as loaded without a report: a late report is dropped
    };
    void Follow(const QString& url, QWebEnginePage::NavigationType type);
    qsizetype FollowedAt(const QString& url, bool raised) const;
    void SubFrameReported(const QString& kind, const QString& url);
    void RaiseUnreported(bool all);

    QString reportTag_;
    QList<SubFrameNavigation> subFrameNavigations_;
    QTimer unreportedTimer_;
};
