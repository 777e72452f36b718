// Error report windows: one per report, the text line by line, Copy and Save
// with CR LF between the lines, and reports raised from a worker thread.
#include "FakeUserPrompts.h"
#include "OpenReports.h"
#include "ui/TfrmErrorDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <memory>

namespace {

// Looks the text box up by its object name. findChild gives null when no child has that name, and
// the tests use the result without a check, so the name "Memo" must stay in step with the window.
QPlainTextEdit* MemoOf(TfrmErrorDisplay* report) {
    return report->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
}

// A file that can't be opened yields "<missing>" instead of empty bytes, so a failed comparison
// tells an absent file from one saved empty.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestErrorDisplay : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();
    void twoReportsEachWithItsOwnText();
    void linesAndCopyUseCrLf();
    void memoIsReadOnlyButSelectable();
    void saveWritesExactlyTheText();
    void saveCancelledOrFailing();
    void filterConversion_data();
    void filterConversion();
    void reportFromWorkerThread();

  private:
    // Owns the fake that init() builds anew for each test, so errors and filters recorded by one
    // test can't reach the next. The raw pointer below is the same object, in the form
    // ShowErrorReport takes.
    std::unique_ptr<TFakeUserPrompts> fake_;
    TFakeUserPrompts* prompts = nullptr;
};

void TestErrorDisplay::init() {
    fake_ = std::make_unique<TFakeUserPrompts>();
    prompts = fake_.get();
}

// The order matters: the reports were given a pointer to the fake, so they are closed and freed
// before fake_ is reset.
void TestErrorDisplay::cleanup() {
    for (TfrmErrorDisplay* report : OpenReports()) {
        report->close();
    }
    // A deferred delete waits for an event loop, and none runs between the tests. Sending these
    // events by hand frees the closed windows now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fake_.reset();
}

void TestErrorDisplay::twoReportsEachWithItsOwnText() {
    // QPointer turns null when its window is destroyed, which lets the test tell a report that was
    // freed from one that was merely hidden.
    QPointer<TfrmErrorDisplay> first = ShowErrorReport("Connection refused", prompts);
    QPointer<TfrmErrorDisplay> second = ShowErrorReport("Article 17 not found", prompts);
    QVERIFY(first && second && first != second);
    QCOMPARE(OpenReports().size(), 2);
    QCOMPARE(first->Text(), QString("Connection refused"));
    QCOMPARE(second->Text(), QString("Article 17 not found"));
    QCOMPARE(first->windowTitle(), QString(" Error report"));
    QVERIFY(first->parentWidget() == nullptr);
    QCOMPARE(first->size(), QSize(345, 156));

    QTest::mouseClick(first->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(second && second->isVisible());
    QCOMPARE(second->Text(), QString("Article 17 not found"));
    QCOMPARE(OpenReports().size(), 1);
}

void TestErrorDisplay::linesAndCopyUseCrLf() {
    // The input mixes LF, CR LF and a lone CR. Four blocks show that CR LF counts as one break;
    // taken as two it would give five. Blocks count from 0, so number 2 is "three".
    TfrmErrorDisplay* report = ShowErrorReport("one\ntwo\r\nthree\rfour", prompts);
    QCOMPARE(MemoOf(report)->document()->blockCount(), 4);
    QCOMPARE(MemoOf(report)->document()->findBlockByNumber(2).text(), QString("three"));
    QCOMPARE(report->Text(), QString("one\r\ntwo\r\nthree\r\nfour"));

    QTest::mouseClick(report->findChild<QPushButton*>("btnCopyToClipboard"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("one\r\ntwo\r\nthree\r\nfour"));
    QVERIFY(report->isVisible());
}

void TestErrorDisplay::memoIsReadOnlyButSelectable() {
    TfrmErrorDisplay* report = ShowErrorReport("Timeout while reading", prompts);
    // Qt reports a focus widget only while a window of the application is active, so the focus
    // check has to wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(report));
    QPlainTextEdit* memo = MemoOf(report);
    QCOMPARE(QApplication::focusWidget(), memo);

    QTest::keyClicks(memo, "xyz");
    QTest::keyClick(memo, Qt::Key_Return); // stays in the memo: no close
    QCOMPARE(report->Text(), QString("Timeout while reading"));
    QVERIFY(report->isVisible());

    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    // One line is used on purpose: for several, selectedText() would put U+2029 between them
    // instead of a line feed.
    QCOMPARE(memo->textCursor().selectedText(), QString("Timeout while reading"));
}

void TestErrorDisplay::saveWritesExactlyTheText() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A name typed without an extension is used as it is, and an existing
    // file is replaced without a question.
    const QString path = folder.filePath("report");
    {
        // The old content is 51 bytes and the new text 28, so a save that overwrote without
        // truncating would leave a visible tail. The inner scope closes the file before the report
        // writes to it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer report that must disappear");
    }
    prompts->saveFileName = path;
    TfrmErrorDisplay* report = ShowErrorReport("Error 430\nno such article\n", prompts);
    QTest::mouseClick(report->findChild<QPushButton*>("btnSaveToFile"), Qt::LeftButton);

    QCOMPARE(prompts->saveFilters, QStringList{"Text files (*.txt);;All files (*)"});
    QCOMPARE(ReadAll(path), QByteArray("Error 430\r\nno such article\r\n"));
    // A single entry called "report" shows that no extension was added and no temporary file was
    // left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"report"});
    QVERIFY(prompts->errors.isEmpty());
}

void TestErrorDisplay::saveCancelledOrFailing() {
    QTemporaryDir folder;
    TfrmErrorDisplay* report = ShowErrorReport("Could not connect", prompts);
    auto* save = report->findChild<QPushButton*>("btnSaveToFile");

    prompts->saveFileName.clear(); // the user cancels
    QTest::mouseClick(save, Qt::LeftButton);
    QVERIFY(prompts->errors.isEmpty());
    QVERIFY(QDir(folder.path()).isEmpty());

    // The parent folders don't exist, so opening the file for writing fails. The message must
    // carry the path, and the report stays open with its text so the user can try another place.
    prompts->saveFileName = folder.filePath("missing/folder/report.txt");
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(prompts->errors.size(), 1);
    QVERIFY2(prompts->errors.first().contains("missing/folder/report.txt"),
             qPrintable(prompts->errors.first()));
    QVERIFY(report->isVisible());
    QCOMPARE(report->Text(), QString("Could not connect"));
}

void TestErrorDisplay::filterConversion_data() {
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<QString>("qt");
    QTest::newRow("report") << TfrmErrorDisplay::kSaveFilter << "Text files (*.txt);;All files (*)";
    // A label without patterns gets them in brackets, with the semicolon turned into a space. In
    // the next row the label already ends in (*.txt), which isn't added again, and the third part
    // has no partner, so it is dropped.
    QTest::newRow("several patterns") << "Images|*.jpg;*.gif"
                                      << "Images (*.jpg *.gif)";
    QTest::newRow("odd part dropped") << "Text (*.txt)|*.txt|Dangling"
                                      << "Text (*.txt)";
}

void TestErrorDisplay::filterConversion() {
    QFETCH(QString, pairs);
    QFETCH(QString, qt);
    QCOMPARE(QtFileFilter(pairs), qt);
}

// Workers reach the report through their window's gate; called straight
// from another thread it makes no window there (nor waits for this one).
void TestErrorDisplay::reportFromWorkerThread() {
    TfrmErrorDisplay* fromWorker = nullptr;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { fromWorker = ShowErrorReport("Download failed", prompts); }));
    worker->start();
    // Waiting here runs no events on the main thread. A call that waited for this thread would
    // therefore hang and fail after ten seconds.
    QVERIFY(worker->wait(10000));
    QCOMPARE(fromWorker, nullptr);
    QVERIFY(OpenReports().isEmpty());
}

QTEST_MAIN(TestErrorDisplay)
#include "tst_ErrorDisplay.moc"
