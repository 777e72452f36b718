#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One program per user and store. The first start claims a lock file and
// listens on a local socket; a later start with the same store finds the
// lock held, hands its arguments to the running program over the socket
// and exits. Both are named after the user and the store's folder, so a
// portable copy and an installed one (two stores) run side by side.
//
// A program that crashed leaves its lock file and its socket behind: the
// lock names a process that no longer exists, so the next start takes the
// lock over (QLockFile) and removes the dead socket before listening.
class TSingleInstance : public QObject {
    Q_OBJECT

  public:
    enum class eClaim {
        First,     // this process is the one that runs; ArgumentsReceived follows
        HandedOff, // the running one has the arguments; exit now
        Failed     // neither: the socket could not be made or reached (error says why)
    };

    // workFolder: the store's folder, which tells two copies apart.
    explicit TSingleInstance(const QString& workFolder, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // "halvorn-zarvo-<user>-<hash of the store's folder>".
    static QString SocketName(const QString& workFolder);

    // Becomes the running program, or hands arguments (paths made absolute
    // by the caller) to the one that runs. waitMs bounds how long a second
    // start waits for a first one that is still starting up.
    eClaim Claim(const QStringList& arguments, int waitMs = 5000);
    QString ErrorText() const { return error_; }
    QString Name() const { return name_; }

  signals:
    // A later start's arguments (possibly none: it only wants the window).
    void ArgumentsReceived(const QStringList& arguments);

  private:
    bool Listen();
    bool HandOff(const QStringList& arguments, int waitMs);
    void ServeConnection(QLocalSocket* socket);

    QString name_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
    QString error_;
};
