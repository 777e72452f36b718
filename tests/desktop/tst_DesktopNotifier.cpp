// The notice sent when a job ends, received by a small stand-in for the
// desktop's notification service on a private session bus
// (tests/support/keyring-session), and its "Open folder" action.
#include "desktop/TDesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

// Records every Notify call, as the desktop's service would show it.
class TNotificationListener : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct cNotice {
        QString App, Summary, Body;
        QStringList Actions;
    };
    QList<cNotice> notices;

  public slots:
    uint Notify(const QString& app, uint /*replaces*/, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& /*hints*/, int /*timeout*/) {
        notices.append({app, summary, body, actions});
        return 40 + notices.size();
    }
};

class TestDesktopNotifier : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void jobEndIsNotifiedAndItsActionOpensTheFolder();
    void nothingWhileTheWindowIsActive();

  private:
    QDBusConnection service_{QStringLiteral("none")};
    TNotificationListener listener_;
};

void TestDesktopNotifier::initTestCase() {
    if (qEnvironmentVariableIsEmpty("HZ_KEYRING_SESSION")) {
        QSKIP("needs the private session bus of tests/support/keyring-session");
    }
    // A connection of its own, so the notices really cross the bus.
    service_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("notification-service"));
    QVERIFY(service_.isConnected());
    QVERIFY(service_.registerObject(TDesktopNotifier::kPath, &listener_,
                                    QDBusConnection::ExportAllSlots));
    QVERIFY(service_.registerService(TDesktopNotifier::kService));
}

void TestDesktopNotifier::jobEndIsNotifiedAndItsActionOpensTheFolder() {
    TDesktopNotifier notifier;
    QSignalSpy shown(&notifier, &TDesktopNotifier::NotificationShown);
    QSignalSpy open(&notifier, &TDesktopNotifier::OpenFolderRequested);
    QVERIFY(notifier.JobEnded("news.example.net", "done: 3 files", "/home/ann/Downloads/HZ/"));
    QVERIFY(shown.wait(30000));
    QCOMPARE(listener_.notices.size(), 1);
    const TNotificationListener::cNotice& notice = listener_.notices.last();
    QCOMPARE(notice.App, QString("Halvorn Zarvo"));
    QCOMPARE(notice.Summary, QString("news.example.net"));
    QCOMPARE(notice.Body, QString("done: 3 files"));
    QCOMPARE(notice.Actions, QStringList({TDesktopNotifier::kOpenAction, "Open folder"}));
    const uint id = shown.first().first().toUInt();

    // The service says the user chose the action: first for another
    // notice, which is not ours, then for ours.
    for (uint which : {id + 100, id}) {
        QDBusMessage signal = QDBusMessage::createSignal(
            TDesktopNotifier::kPath, TDesktopNotifier::kInterface, "ActionInvoked");
        signal << which << QString(TDesktopNotifier::kOpenAction);
        QVERIFY(service_.send(signal));
    }
    QVERIFY(open.wait(30000));
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().first().toString(), QString("/home/ann/Downloads/HZ/"));
}

void TestDesktopNotifier::nothingWhileTheWindowIsActive() {
    TDesktopNotifier notifier;
    bool active = true;
    notifier.SetQuietWhen([&] { return active; });
    const qsizetype before = listener_.notices.size();
    QVERIFY(!notifier.JobEnded("news", "done: 1 file", "/tmp/"));
    active = false;
    QSignalSpy shown(&notifier, &TDesktopNotifier::NotificationShown);
    QVERIFY(notifier.JobEnded("news", "stopped: 2 files, 4 left", "/tmp/"));
    QVERIFY(shown.wait(30000));
    QCOMPARE(listener_.notices.size(), before + 1);
    QCOMPARE(listener_.notices.last().Body, QString("stopped: 2 files, 4 left"));
}

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_DesktopNotifier.moc"
