#include "shell/SingleInstance.h"

#include "base/RuntimeError.h"
#include "base/SystemReason_linux.h"
#include "shell/CashierTexts.h"
#include "ui/Application.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "activate", then a space and the later start's activation token when it has one.
const char ActivateMessage[] = "activate";
// A token is the compositor's opaque name of a request: printable, without spaces, short.
constexpr int MaxTokenSize = 512;
// How long a later start keeps trying to reach a first one that holds the lock but may not
// listen yet (it is between its lock and its listen).
constexpr int ReachTimeoutMs = 3000;

QString RunFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + "/kestrava-tahsilat";
    return QDir::homePath() + "/.kestrava-tahsilat";
}

// The folder must be a real folder of this user's that nobody else can enter: a link, or a
// folder someone else made, could let another user take the socket.
void MakeOwnFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw ERuntimeError(
            shell::CashierTexts::FolderNotMade(path, QString::fromStdString(SystemReason(errno))));
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    const bool ours =
        fd >= 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
    // A folder of our own with loose permissions is tightened, as Qt does for its runtime folder.
    const bool tight = ours && ((status.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
    if (fd >= 0)
        close(fd);
    if (!ours || !tight)
        throw ERuntimeError(shell::CashierTexts::FolderNotSafe(path));
}

bool IsToken(const QByteArray& token) {
    return !token.isEmpty() && token.size() <= MaxTokenSize &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

// The token in an activation request, empty when there is none; false when the line is none.
bool ReadActivation(QByteArray line, QByteArray& token) {
    if (!line.endsWith('\n'))
        return false;
    line.chop(1);
    if (line == ActivateMessage)
        return true;
    const QByteArray prefix = QByteArray(ActivateMessage) + ' ';
    if (!line.startsWith(prefix) || !IsToken(line.mid(prefix.size())))
        return false;
    token = line.mid(prefix.size());
    return true;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), folder_(RunFolder()) {
    MakeOwnFolder(folder_);
    lock_ = std::make_unique<QLockFile>(folder_ + "/lock");
    // A running instance never refreshes its lock, so only a dead holder makes it stale.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    server_.close();
}

bool SingleInstance::Claim() {
    const QDeadlineTimer deadline(ReachTimeoutMs);
    while (true) {
        if (lock_->tryLock(0)) {
            QFile::setPermissions(lock_->fileName(), QFile::ReadOwner | QFile::WriteOwner);
            QMetaObject::invokeMethod(
                this, [this] { HandleExceptions([this] { Listen(); }); }, Qt::QueuedConnection);
            return true;
        }
        if (lock_->error() != QLockFile::LockFailedError)
            throw ERuntimeError(shell::CashierTexts::LockNotWritten(lock_->fileName()));
        if (AskRunningToComeForward())
            return false;
        if (deadline.hasExpired())
            throw ERuntimeError(shell::CashierTexts::RunningOneUnreachable);
        QThread::msleep(50);
    }
}

void SingleInstance::Listen() {
    const QString path = folder_ + "/socket";
    // A socket left by a killed instance; the lock says no one else listens on it.
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path))
        throw ERuntimeError(shell::CashierTexts::SocketNotOpened(path, server_.errorString()));
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine())
                    return;
                QByteArray token;
                const bool activate = ReadActivation(peer->readLine(MaxTokenSize + 64), token);
                peer->write("ok\n");
                peer->disconnectFromServer();
                if (activate)
                    emit ActivationRequested(token);
            });
        }
    });
}

bool SingleInstance::AskRunningToComeForward() const {
    QLocalSocket socket;
    socket.connectToServer(folder_ + "/socket");
    if (!socket.waitForConnected(500))
        return false;
    QByteArray message = ActivateMessage;
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (IsToken(token))
        message += ' ' + token;
    socket.write(message + '\n');
    if (!socket.waitForBytesWritten(500))
        return false;
    // The answer shows that the running instance has taken the request.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(2000))
            return false;
    return socket.readLine() == "ok\n";
}
