// The watch folder: a file written slowly waits until it has settled, a
// settled one is queued once and moved into "queued", a refused one stays.
#include "desktop/TWatchFolder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestWatchFolder : public QObject {
    Q_OBJECT

  private slots:
    void fileWrittenSlowlyWaitsUntilItSettles();
    void refusedFileStaysUntilItChanges();
    void sameNameQueuedTwiceKeepsBoth();

  private:
    static void Write(const QString& path, const QByteArray& data, QIODevice::OpenMode mode) {
        QFile file(path);
        QVERIFY(file.open(mode));
        QCOMPARE(file.write(data), data.size());
    }
};

void TestWatchFolder::fileWrittenSlowlyWaitsUntilItSettles() {
    QTemporaryDir dir;
    QStringList queued;
    QByteArray contentSeen;
    TWatchFolder watch(
        dir.path(),
        [&](const QString& path) {
            queued << path;
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            contentSeen = file.readAll();
            return true;
        },
        10);
    const QString path = dir.filePath("slow.nzb");
    Write(dir.filePath("notes.txt"), "not an nzb", QIODevice::WriteOnly);
    // The writer adds a piece after every look, so every look sees a new
    // size: the file must wait however long that goes on.
    QByteArray written;
    int pieces = 0;
    connect(&watch, &TWatchFolder::Scanned, this, [&] {
        if (pieces < 8) {
            const QByteArray piece = QByteArray("<segment number=\"") +
                                     QByteArray::number(++pieces) + "\">x</segment>\n";
            written += piece;
            Write(path, piece, QIODevice::Append);
        }
    });
    watch.Start();
    QTRY_COMPARE_WITH_TIMEOUT(queued.size(), 1, 30000);
    QCOMPARE(pieces, 8);
    QCOMPARE(contentSeen, written);
    QVERIFY(!QFile::exists(path));
    QVERIFY(QFile::exists(dir.filePath("queued/slow.nzb")));
    QVERIFY(QFile::exists(dir.filePath("notes.txt")));
    // Nothing is queued twice.
    QSignalSpy scans(&watch, &TWatchFolder::Scanned);
    QVERIFY(scans.wait(30000) && scans.wait(30000));
    QCOMPARE(queued.size(), 1);
}

void TestWatchFolder::refusedFileStaysUntilItChanges() {
    QTemporaryDir dir;
    int asked = 0;
    bool accept = false;
    TWatchFolder watch(
        dir.path(), [&](const QString&) { return ++asked, accept; }, 10);
    const QString path = dir.filePath("big.NZB.gz");
    Write(path, "first", QIODevice::WriteOnly);
    for (int i = 0; i < 4; ++i) {
        watch.Scan();
    }
    QCOMPARE(asked, 1); // asked once, not at every look
    QVERIFY(QFile::exists(path));

    accept = true;
    Write(path, " and more", QIODevice::Append);
    watch.Scan(); // sees the change
    watch.Scan(); // settled again
    QCOMPARE(asked, 2);
    QVERIFY(QFile::exists(dir.filePath("queued/big.NZB.gz")));
}

void TestWatchFolder::sameNameQueuedTwiceKeepsBoth() {
    QTemporaryDir dir;
    TWatchFolder watch(
        dir.path(), [](const QString&) { return true; }, 10);
    for (const QByteArray& content : {QByteArray("one"), QByteArray("two")}) {
        Write(dir.filePath("a.nzb"), content, QIODevice::WriteOnly);
        watch.Scan();
        watch.Scan();
    }
    QFile first(dir.filePath("queued/a.nzb"));
    QFile second(dir.filePath("queued/a (2).nzb"));
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("one"));
    QCOMPARE(second.readAll(), QByteArray("two"));
}

QTEST_GUILESS_MAIN(TestWatchFolder)
#include "tst_WatchFolder.moc"
