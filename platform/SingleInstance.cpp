#include "platform/SingleInstance.h"

#include "platform/RuntimeError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char activateMessage[] = "activate\n";
// How long a later start keeps trying to reach a first one that holds the lock but may not
// listen yet (it is between its lock and its listen).
constexpr int reachTimeoutMs = 3000;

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
        throw ERuntimeError(QString("Çalışma klasörü oluşturulamadı: %1 (%2)")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    const bool ours =
        fd >= 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
    // A folder of our own with loose permissions is tightened, as Qt does for its runtime folder.
    const bool tight = ours && ((status.st_mode & 077) == 0 || fchmod(fd, 0700) == 0);
    if (fd >= 0)
        close(fd);
    if (!ours || !tight)
        throw ERuntimeError(
            QString("Çalışma klasörü güvenli değil (başka bir kullanıcının ya da bir bağlantı): %1")
                .arg(path));
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), folder(RunFolder()) {
    MakeOwnFolder(folder);
    lock = std::make_unique<QLockFile>(folder + "/lock");
    // A running instance never refreshes its lock, so only a dead holder makes it stale.
    lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    server.close();
}

bool SingleInstance::Claim() {
    const QDeadlineTimer deadline(reachTimeoutMs);
    while (true) {
        if (lock->tryLock(0)) {
            QFile::setPermissions(lock->fileName(), QFile::ReadOwner | QFile::WriteOwner);
            Listen();
            return true;
        }
        if (lock->error() != QLockFile::LockFailedError)
            throw ERuntimeError(QString("Kilit dosyası yazılamadı: %1").arg(lock->fileName()));
        if (AskRunningToComeForward())
            return false;
        if (deadline.hasExpired())
            throw ERuntimeError("Program zaten çalışıyor, ama açık penceresine ulaşılamadı.");
        QThread::msleep(50);
    }
}

void SingleInstance::Listen() {
    const QString path = folder + "/socket";
    // A socket left by a killed instance; the lock says no one else listens on it.
    QLocalServer::removeServer(path);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(path))
        throw ERuntimeError(
            QString("Yerel soket açılamadı: %1 (%2)").arg(path, server.errorString()));
    connect(&server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine())
                    return;
                const bool activate = peer->readLine() == activateMessage;
                peer->write("ok\n");
                peer->disconnectFromServer();
                if (activate)
                    emit ActivationRequested();
            });
        }
    });
}

bool SingleInstance::AskRunningToComeForward() const {
    QLocalSocket socket;
    socket.connectToServer(folder + "/socket");
    if (!socket.waitForConnected(500))
        return false;
    socket.write(activateMessage);
    if (!socket.waitForBytesWritten(500))
        return false;
    // The answer shows that the running instance has taken the request.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(2000))
            return false;
    return socket.readLine() == "ok\n";
}
