#pragma once
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

// One window per user. The first start holds a lock file and listens on a local socket, both in
// a folder only the user can enter; a later start finds the lock held, asks the first one over
// the socket to bring its window forward, and ends. A lock whose process has died is taken over.
// No session bus is needed. On Wayland a window comes forward only with an activation token from
// the compositor: the desktop gives one to the program it starts (XDG_ACTIVATION_TOKEN), and a
// later start hands its own to the first one.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The folder is $XDG_RUNTIME_DIR/kestrava-tahsilat, or ~/.kestrava-tahsilat when that
    // variable is unset. Raises ERuntimeError when the folder is not the user's own.
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this start is the only one: it now holds the lock, and listens once the event
    // loop runs (a later start keeps trying to reach it meanwhile), so that the socket costs the
    // first page nothing. False when another one runs and has been asked to come forward.
    bool Claim();

signals:
    // A later start asked this one to bring its window forward; `token` is the activation token
    // the desktop gave that start, or empty.
    void ActivationRequested(const QByteArray& token);

private:
    void Listen();
    bool AskRunningToComeForward() const;

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};
