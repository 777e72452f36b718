#include "desktop/TSingleInstance.h"

#include "util/AppPaths.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

// The running program answers each hand-off with this byte once it has the
// arguments, so a second start exits only when nothing can be lost.
constexpr char kReceived = '+';

QString UserName() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    return QString::number(::getuid());
}

} // namespace

TSingleInstance::TSingleInstance(const QString& workFolder, QObject* parent)
    : QObject(parent), name_(SocketName(workFolder)),
      lock_(QDir::temp().filePath(name_ + QStringLiteral(".lock"))) {
    // A lock is stale only when its process is gone; never by its age, as
    // the program may run for weeks.
    lock_.setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() {
    if (server_) {
        server_->close();
    }
}

QString TSingleInstance::SocketName(const QString& workFolder) {
    const QByteArray folder = QDir::cleanPath(workFolder).toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1-%2-%3")
        .arg(QString::fromLatin1(kInstalledFolderName), UserName(), QString::fromLatin1(hash));
}

TSingleInstance::eClaim TSingleInstance::Claim(const QStringList& arguments, int waitMs) {
    if (lock_.tryLock(0)) {
        return Listen() ? eClaim::First : eClaim::Failed;
    }
    if (lock_.error() != QLockFile::LockFailedError) {
        error_ = tr("Unable to write the lock file %1").arg(lock_.fileName());
        return eClaim::Failed;
    }
    return HandOff(arguments, waitMs) ? eClaim::HandedOff : eClaim::Failed;
}

bool TSingleInstance::Listen() {
    // We hold the lock, so a socket of that name belongs to a program that
    // died without closing it.
    QLocalServer::removeServer(name_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        error_ = tr("Unable to listen on %1: %2").arg(name_, server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            ServeConnection(socket);
        }
    });
    return true;
}

void TSingleInstance::ServeConnection(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto read = [this, socket] {
        QDataStream in(socket);
        in.startTransaction();
        QStringList arguments;
        in >> arguments;
        if (!in.commitTransaction()) {
            return; // more is on its way
        }
        socket->write(&kReceived, 1);
        socket->flush();
        emit ArgumentsReceived(arguments);
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    read();
}

bool TSingleInstance::HandOff(const QStringList& arguments, int waitMs) {
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    // The lock is held but its holder may not listen yet (it is starting).
    for (;;) {
        socket.connectToServer(name_);
        if (socket.waitForConnected(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) {
            break;
        }
        if (deadline.hasExpired()) {
            error_ = tr("The running program does not answer on %1: %2")
                         .arg(name_, socket.errorString());
            return false;
        }
        QThread::msleep(20);
    }
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    socket.write(message);
    while (socket.bytesAvailable() < 1) {
        const qint64 left = deadline.remainingTime();
        if (left == 0 || !socket.waitForReadyRead(static_cast<int>(left))) {
            error_ =
                tr("The running program did not take the arguments: %1").arg(socket.errorString());
            return false;
        }
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == kReceived;
}
