// The download window's list as a view over the core queue: changes made
// by a worker on its own thread reach the list through the gate, and the
// rows the user selected stay selected while others come, go and move.
#include "download/DownloadJob.h"
#include "download/TDownloadQueue.h"
#include "ui/DownloadFigures.h"
#include "ui/TDownloadQueueModel.h"
#include "ui/TUiThreadGate.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QTest>
#include <memory>
#include <thread>

namespace {

std::vector<cQueuedBinary> Rows(int count, const std::string& prefix) {
    std::vector<cQueuedBinary> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[static_cast<std::size_t>(i)].Newsgroup = "alt.test";
        rows[static_cast<std::size_t>(i)].Subject = prefix + std::to_string(i);
    }
    return rows;
}

QStringList Shown(const TDownloadQueueModel& model) {
    QStringList subjects;
    for (int row = 0; row < model.rowCount(); ++row) {
        subjects << model.index(row, TDownloadQueueModel::colSubject).data().toString();
    }
    return subjects;
}

QStringList Queued(const TDownloadQueue& queue) {
    QStringList subjects;
    for (const cQueuedBinary& row : queue.Snapshot()) {
        subjects << QString::fromStdString(row.Subject);
    }
    return subjects;
}

QStringList Selected(const TDownloadQueueModel& model, const QItemSelectionModel& selection) {
    QStringList subjects;
    for (const QModelIndex& index : selection.selectedRows(TDownloadQueueModel::colSubject)) {
        subjects << model.data(index).toString();
    }
    subjects.sort();
    return subjects;
}

} // namespace

class TestDownloadQueueModel : public QObject {
    Q_OBJECT

  private slots:
    void editsOnThisThreadKeepTheSelection();
    void workerChangesArriveThroughTheGate();
    void jobsShowTheirFilesBeneath();
};

// Appends, deletes and moves made here show at once; a selected row keeps
// its selection wherever it goes, and Ids, not places, name the rows.
void TestDownloadQueueModel::editsOnThisThreadKeepTheSelection() {
    QObject context;
    TUiThreadGate gate(&context);
    auto queue = std::make_shared<TDownloadQueue>();
    TDownloadQueueModel model(queue, gate);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel selection(&model);

    const std::vector<uint64_t> ids = queue->Append(Rows(5, "r"));
    QCOMPARE(Shown(model), (QStringList{"r0", "r1", "r2", "r3", "r4"}));
    QCOMPARE(model.index(0, 0).data().toString(), QString("alt.test"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Subject"));
    selection.select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection.select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    queue->TakeFirst();          // the worker's turn
    queue->Remove(ids[2]);       // a delete between two selected rows
    queue->Move(ids[3], 0);      // a selected row to the top
    queue->Append(Rows(2, "n")); // more rows at the bottom
    queue->Move(ids[4], 99);     // clamped to the bottom
    QCOMPARE(Shown(model), (QStringList{"r3", "r1", "n0", "n1", "r4"}));
    QCOMPARE(Shown(model), Queued(*queue));
    QCOMPARE(Selected(model, selection), (QStringList{"r1", "r3"}));
    QCOMPARE(model.ItemId(model.index(0, 0)), ids[3]);
}

// A worker changing the queue on its own thread, many times in quick
// succession, while this thread serves the gate: the list ends up exactly
// as the queue, and the selected row that stayed is still selected.
void TestDownloadQueueModel::workerChangesArriveThroughTheGate() {
    QObject context;
    TUiThreadGate gate(&context);
    auto queue = std::make_shared<TDownloadQueue>();
    TDownloadQueueModel model(queue, gate);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel selection(&model);
    const std::vector<uint64_t> ids = queue->Append(Rows(300, "r"));
    selection.select(model.index(250, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            queue->TakeFirst();
            if (i % 10 == 0) {
                queue->Append(Rows(1, "w" + std::to_string(i) + "."));
            }
            if (i % 25 == 0) {
                queue->Move(ids[static_cast<std::size_t>(280 - i / 25)], 0);
            }
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
    }
    worker.join();
    QTRY_COMPARE(Shown(model), Queued(*queue));
    QCOMPARE(Selected(model, selection), QStringList{"r250"});
}

// A job with a folder is a row with its files beneath: its progress while
// it downloads, its summary once it ended, each file's state; a selected
// file stays selected while jobs move and files go, and removing the job
// takes its files with it.
void TestDownloadQueueModel::jobsShowTheirFilesBeneath() {
    QObject context;
    TUiThreadGate gate(&context);
    auto queue = std::make_shared<TDownloadQueue>();
    TDownloadQueueModel model(queue, gate);
    model.SetDownloadFolder("/d/");
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel selection(&model);

    std::vector<cQueuedBinary> files = Rows(3, "f");
    for (cQueuedBinary& file : files) {
        file.Info.TotalSize = 1000;
    }
    queue->Append(Rows(1, "single"));
    const uint64_t job = queue->AppendJob(MakeDownloadJob("rel", "rel", files));
    QCOMPARE(Shown(model), (QStringList{"single0", "rel"}));
    const QModelIndex jobRow = model.index(1, 0);
    QCOMPARE(model.rowCount(jobRow), 3);
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.index(1, TDownloadQueueModel::colStatus).data().toString(), QString("queued"));
    selection.select(model.index(2, 0, jobRow),
                     QItemSelectionModel::Select | QItemSelectionModel::Rows);

    queue->Move(job, 0);
    QCOMPARE(Shown(model), (QStringList{"rel", "single0"}));
    const cQueuedBinary first = *queue->TakeFirst();
    model.SetFileProgress(first.Id, 500);
    QCOMPARE(model.index(0, TDownloadQueueModel::colStatus).data().toString(),
             QString("0 of 3 files, %1 of %2").arg(ShortSize(500), ShortSize(3000)));
    queue->EndFile(first.Id, eJobFileState::Decoded, "/d/rel/f0");
    QVERIFY(queue->Remove(queue->Jobs()[0].Files[1].Binary.Id)); // f1, waiting
    QCOMPARE(model.rowCount(model.index(0, 0)), 2);
    QCOMPARE(model.index(0, TDownloadQueueModel::colStatus, model.index(0, 0)).data().toString(),
             QString("decoded"));
    QCOMPARE(Selected(model, selection), QStringList{"f2"});

    const cQueuedBinary last = *queue->TakeFirst();
    queue->EndFile(last.Id, eJobFileState::Failed, "");
    QCOMPARE(model.index(0, TDownloadQueueModel::colStatus).data().toString(),
             QString("damaged, 1 file decoded, 0 damaged or incomplete, 1 failed, in /d/rel/"));
    QVERIFY(queue->Remove(job));
    QCOMPARE(Shown(model), QStringList{"single0"});
}

QTEST_MAIN(TestDownloadQueueModel)
#include "tst_DownloadQueueModel.moc"
