#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <map>

// Tells the desktop that a job has ended, through the notification service
// of the session bus (org.freedesktop.Notifications): the job's name as the
// summary, its state as the body ("done: 3 files"), and an action "Open
// folder" that asks for the job's folder to be opened. Calls never wait for
// the service; a desktop without one simply shows nothing.
class TDesktopNotifier : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kOpenAction = "open-folder";

    // bus: the session bus, or another connection in tests.
    explicit TDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject* parent = nullptr);

    // Asked before each notice; true keeps it back (the main window is the
    // active one, so the user sees the end there).
    void SetQuietWhen(std::function<bool()> quiet) { quietWhen_ = std::move(quiet); }

    // Sends one notice; false when it was kept back or the bus is not
    // there. The service's answer arrives later (NotificationShown).
    bool JobEnded(const QString& name, const QString& state, const QString& folder);

  signals:
    // The service showed the notice under id.
    void NotificationShown(uint id);
    // The user chose "Open folder" on the notice of a job.
    void OpenFolderRequested(const QString& folder);

  private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

  private:
    QDBusConnection bus_;
    std::function<bool()> quietWhen_;
    std::map<uint, QString> folders_; // shown notices still open, by id
};
