// 200,000 rows through the main window as a fetch hands them over (batches
// inside the update state, one sort at its end), then a sort by each column
// and a scroll through the list. The peer sorts the same rows through a
// QSortFilterProxyModel on the sort role.
#include "store/TServerStore.h"
#include "ui/TBinaryListModel.h"
#include "ui/TDownloadQueues.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "util/Utils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <random>

namespace {

// Builds one fixed set of random rows, feeds it to a real main window and times each stage with
// the same restarted timer. The filled window is then sorted and scrolled, so those stages depend
// on the update having ended first. A second model gets a copy of the same rows for the peer, and
// the two sort totals meet in the last line printed.
constexpr int kRows = 200000;
constexpr int kBatch = 500;

// The fixed seed gives the same rows on each run, so timings of different builds can be compared.
std::vector<cBinaryRow> MakeRows() {
    std::mt19937 random(20001);
    std::vector<cBinaryRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        cBinaryRow& row = rows[static_cast<size_t>(i)];
        const int parts = 1 + static_cast<int>(random() % 60);
        row.Caption = (random() % 2 ? "Holiday " : "holiday ") + std::to_string(random() % 100000) +
                      ".jpg (1/" + std::to_string(parts) + ")";
        // The remainder reaches 3,999,999,999, more than a 32-bit int holds, hence the 64-bit
        // size.
        row.Info.TotalSize = static_cast<int64_t>(random() % 4000000000ULL);
        row.Author = "poster" + std::to_string(random() % 5000) + "@example.net";
        // Thousandths of a day: a draw of 1,234,567 gives 40000 + 1234.567 = 41234.567.
        row.Info.DateTime = 40000 + (random() % 2000000) / 1000.0;
        row.Info.ArticleNumbers.assign(static_cast<size_t>(parts), i);
    }
    return rows;
}

double Seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Declared before the store, queues and window, so it is destroyed after them and the folder
    // outlasts its users.
    QTemporaryDir folder;
    const cAppPaths paths = cAppPaths::FromAppFolder(folder.path().toStdString() + "/");
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    TDownloadQueues queues(paths, store, &DefaultUserPrompts());
    TfrmMain window(paths, store, queues, DefaultUserPrompts());
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    // Found by object name; renaming the widget would make this null.
    auto* list = window.findChild<QTreeView*>("ListView");
    const std::vector<cBinaryRow> rows = MakeRows();

    QElapsedTimer timer;
    timer.start();
    window.BeginListUpdate();
    // 400 batches; copying each one out of rows is part of the hand-over time.
    for (int first = 0; first < kRows; first += kBatch) {
        window.AppendRows(std::vector<cBinaryRow>(rows.begin() + first,
                                                  rows.begin() + std::min(first + kBatch, kRows)));
    }
    QCoreApplication::processEvents();
    const double handOver = Seconds(timer);
    timer.restart();
    window.EndListUpdate();
    // The row count alone is not enough: the model must also have left its updating state before
    // the clock is read.
    while (window.ListModel().rowCount() < kRows || window.ListModel().Updating()) {
        QCoreApplication::processEvents();
    }
    // repaint() draws at once, where update() would only queue the work and leave it out of the
    // time.
    list->viewport()->repaint();
    const double end = Seconds(timer);
    std::printf("hand over %d rows in batches of %d: %.3f s\n", kRows, kBatch, handOver);
    std::printf("end of the update: one sort and the list shown: %.3f s\n", end);

    double ours = 0;
    for (int column = 0; column < TBinaryListModel::colCount; ++column) {
        timer.restart();
        window.ListViewColumnClick(column);
        list->viewport()->repaint();
        const double sort = Seconds(timer);
        ours += sort;
        std::printf("sort by column %d: %.3f s\n", column, sort);
    }

    timer.restart();
    QScrollBar* bar = list->verticalScrollBar();
    for (int step = 0; step < 100; ++step) {
        // Multiplying before dividing keeps the steps even: with a maximum of 990, step 50 gives
        // 500, and step 99 lands on the maximum.
        bar->setValue(bar->maximum() * step / 99);
        list->viewport()->repaint();
    }
    std::printf("scroll through the list, 100 repaints: %.3f s\n", Seconds(timer));

    TBinaryListModel model;
    model.AppendRows(std::vector<cBinaryRow>(rows));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(TBinaryListModel::SortRole);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    double peer = 0;
    for (int column = 0; column < TBinaryListModel::colCount; ++column) {
        timer.restart();
        // No view is attached to the proxy, so the peer's time is sorting alone, while ours
        // includes a repaint per column.
        proxy.sort(column, column % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        peer += Seconds(timer);
    }
    std::printf("mainlist: ours %.3f s, peer %.3f s, ratio %.2f\n", ours, peer, ours / peer);
    window.close();
    return 0;
}
