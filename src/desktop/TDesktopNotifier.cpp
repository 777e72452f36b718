/*
 * Sends a desktop notice over the bus without waiting, and later turns a click on it into a
 * request to open the job's folder. JobEnded starts the call; the reply brings the id the service
 * chose, and the folder is filed under it in folders_. ActionInvoked looks the id up there, and
 * NotificationClosed drops it.
 */
#include "desktop/TDesktopNotifier.h"

#include "util/AppConstants.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                     QString::fromLatin1(kInterface), QStringLiteral("ActionInvoked"), this,
                     SLOT(ActionInvoked(uint, QString)));
        bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                     QString::fromLatin1(kInterface), QStringLiteral("NotificationClosed"), this,
                     SLOT(NotificationClosed(uint, uint)));
    }
}

bool TDesktopNotifier::JobEnded(const QString& name, const QString& state, const QString& folder) {
    if ((quietWhen_ && quietWhen_()) || !bus_.isConnected()) {
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    const QStringList actions{QString::fromLatin1(kOpenAction), tr("Open folder")};
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("halvorn-zarvo"));
    // The 0 asks for a new notice rather than replacing an earlier one, and -1 leaves the display
    // time to the service.
    call << QString::fromUtf8(hz::kApplicationTitle) << uint(0) << QStringLiteral("halvorn-zarvo")
         << name << state << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        // An error reply files no folder and emits nothing; JobEnded has already returned true by
        // then.
        if (reply.isValid()) {
            folders_[reply.value()] = folder;
            emit NotificationShown(reply.value());
        }
    });
    return true;
}

// The service's signals can concern other programs' notices too, so an id that is not in folders_
// is ignored.
void TDesktopNotifier::ActionInvoked(uint id, const QString& action) {
    const auto found = folders_.find(id);
    if (found != folders_.end() && action == QLatin1String(kOpenAction)) {
        emit OpenFolderRequested(found->second);
    }
}

void TDesktopNotifier::NotificationClosed(uint id, uint /*reason*/) {
    folders_.erase(id);
}
