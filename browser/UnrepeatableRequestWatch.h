#pragma once
#include <QByteArray>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class QWebEngineProfile;

// Whether a request with this method may reach a site twice without harm (the safe methods);
// a form's POST may not.
bool MaySendTwice(const QByteArray& method);

// Tells, before every request of a profile's pages (forms, scripts' requests, beacons, the
// redirects of each) whose method may not go twice, that it is about to leave. The engine calls
// it before it chooses a connection for the request.
class UnrepeatableRequestWatch : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // Watches every request of profile's pages, for the profile's lifetime.
    static void Watch(QWebEngineProfile* profile, std::function<void()> beforeUnrepeatable);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    UnrepeatableRequestWatch(QObject* parent, std::function<void()> beforeUnrepeatable);

    std::function<void()> beforeUnrepeatable_;
};
