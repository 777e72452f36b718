// Two starts of one store: the second hands its arguments to the first and
// ends; another store's start runs beside it; a crashed first start's lock
// and socket are taken over.
#include "desktop/TSingleInstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Runs real probe processes against store paths in a temporary folder and judges each claim by the
// first line the probe prints and by what it prints later. Start returns the running process with
// that first line already consumed, so a later readAll yields only the hand-off report. A probe
// that is first stays in its event loop until one hand-off arrives, so each test must either send
// it one or kill it.
class TestSingleInstance : public QObject {
    Q_OBJECT

  private slots:
    void secondStartHandsItsArgumentsToTheFirst();
    void anotherStoreRunsBesideIt();
    void crashedFirstStartIsTakenOver();

  private:
    QString Probe() const {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/hz_instance_probe");
    }
    // Starts a probe and waits for its first line.
    std::unique_ptr<QProcess> Start(const QStringList& arguments, QByteArray& firstLine) {
        auto process = std::make_unique<QProcess>();
        process->start(Probe(), arguments);
        if (!process->waitForStarted(30000)) {
            return process;
        }
        // One readyRead may bring only part of a line, so this loops until a newline is buffered;
        // it gives up when the process ends or stays silent for 30 seconds.
        while (!process->canReadLine() && process->waitForReadyRead(30000)) {
        }
        firstLine = process->readLine().trimmed();
        return process;
    }
    // Shared by the tests, which stay apart by using different subfolders: one, two, three and
    // four.
    QTemporaryDir folder_;
};

void TestSingleInstance::secondStartHandsItsArgumentsToTheFirst() {
    const QString store = folder_.filePath("one/NewsDB/");
    QByteArray line;
    auto first = Start({store}, line);
    QCOMPARE(line, QByteArray("first"));

    auto second = Start({store, "/data/a.nzb", "/data/b c.nzb"}, line);
    QCOMPARE(line, QByteArray("handed"));
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitCode(), 0);

    QVERIFY(first->waitForFinished(30000));
    // The space in "b c.nzb" shows that an argument arrives whole, with "|" only between
    // arguments.
    QCOMPARE(first->readAll().trimmed(), QByteArray("got: /data/a.nzb|/data/b c.nzb"));
}

void TestSingleInstance::anotherStoreRunsBesideIt() {
    QByteArray line;
    auto portable = Start({folder_.filePath("two/NewsDB/")}, line);
    QCOMPARE(line, QByteArray("first"));
    auto installed = Start({folder_.filePath("three/NewsDB/")}, line);
    QCOMPARE(line, QByteArray("first"));
    // Neither probe receives a hand-off, so neither would end by itself.
    for (QProcess* process : {portable.get(), installed.get()}) {
        process->kill();
        process->waitForFinished(30000);
    }
}

void TestSingleInstance::crashedFirstStartIsTakenOver() {
    const QString store = folder_.filePath("four/NewsDB/");
    QByteArray line;
    auto crashed = Start({store}, line);
    QCOMPARE(line, QByteArray("first"));
    crashed->kill(); // SIGKILL: lock file and socket stay behind
    // The old process must be gone before the next start, or its claim could still be a live one.
    QVERIFY(crashed->waitForFinished(30000));

    auto next = Start({store, "/data/x.nzb"}, line);
    QCOMPARE(line, QByteArray("first"));
    auto handing = Start({store, "/data/y.nzb"}, line);
    QCOMPARE(line, QByteArray("handed"));
    QVERIFY(next->waitForFinished(30000));
    // Only y.nzb is reported: x.nzb was the new first start's own argument, and the hand-off
    // proves that the new holder is listening.
    QCOMPARE(next->readAll().trimmed(), QByteArray("got: /data/y.nzb"));
    handing->waitForFinished(30000);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
