// The search window over 200,000 rows of the main list, every criterion
// ticked: how long a search takes from the click to the results shown, and
// the longest time the user-interface thread went without processing
// events meanwhile (seen from inside the search and by a timer outside it).
// The peer is a plain loop applying the same criteria to the same rows.
// Both are timed by the wall clock and by the processor time of the thread
// they run on; the last line compares processor times, which a machine busy
// with other work leaves alone (the search's slices and the event loop
// between them all run on this thread, so nothing of its cost is missed).
#include "assembly/TSearchMatcher.h"
#include "store/TServerStore.h"
#include "ui/TBinaryListModel.h"
#include "ui/TDownloadQueues.h"
#include "ui/TEdit97.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

constexpr int kRows = 200000;
constexpr int kBatch = 500;
constexpr int kRuns = 5;

std::vector<cBinaryRow> MakeRows() {
    std::mt19937 random(20002);
    static const char* const kWords[] = {"Holiday", "holiday", "Beach",  "\xc3\x89t\xc3\xa9",
                                         "harbour", "HOLIDAY", "sunset", "Fjord"};
    std::vector<cBinaryRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        cBinaryRow& row = rows[static_cast<size_t>(i)];
        const int parts = 1 + static_cast<int>(random() % 60);
        row.Caption = std::string(kWords[random() % 8]) + " pictures " +
                      std::to_string(random() % 100000) + ".jpg (1/" + std::to_string(parts) + ")";
        row.Info.TotalSize = static_cast<int64_t>(random() % 4000000000ULL);
        row.Author = "Poster" + std::to_string(random() % 50) + " <poster@example.net>";
        row.Info.DateTime = 36000 + (random() % 2000000) / 1000.0;
        row.Info.ArticleNumbers.assign(static_cast<size_t>(parts), i);
    }
    return rows;
}

template <typename T> T* Control(QWidget& window, const char* name) {
    auto* control = window.findChild<T*>(name);
    if (control == nullptr) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return control;
}

// Ticks every criterion: subjects with "holiday" in any case (3 words of 8),
// authors "Poster1..." (11 of 50), at least 1 MB, from a day in the middle
// of the rows' dates on, at most 40 parts.
void TickEveryCriterion(TfrmSearch& window) {
    for (const char* name : {"chkSubject", "chkAuthor", "chkSize", "chkDate", "chkParts"}) {
        Control<QCheckBox>(window, name)->setChecked(true);
    }
    Control<TEdit97>(window, "edtSubject")->setText("HOLIDAY");
    Control<TEdit97>(window, "edtAuthor")->setText("poster1");
    Control<QComboBox>(window, "cboSizeCriteria")->setCurrentIndex(0);
    Control<TEdit97>(window, "edtSize")->setText("1");
    Control<QComboBox>(window, "cboSizeMultiplier")->setCurrentIndex(2);
    Control<QComboBox>(window, "cboDateCriteria")->setCurrentIndex(0);
    Control<QDateTimeEdit>(window, "cboDateTime")
        ->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    Control<QComboBox>(window, "cboPartsCriteria")->setCurrentIndex(1);
    Control<TEdit97>(window, "edtParts")->setText("40");
}

double Seconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e9;
}

// The processor time this thread has used: on a busy machine the wall
// clock also counts the time other processes held the processor.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const cAppPaths paths = cAppPaths::FromAppFolder(folder.path().toStdString() + "/");
    CreateWorkingFolders(paths);
    TServerStore store(paths.WorkFolder);
    TDownloadQueues queues(paths, store, &DefaultUserPrompts());
    TfrmMain window(paths, store, queues, DefaultUserPrompts());
    window.resize(800, 600);
    window.show();
    window.BeginListUpdate();
    std::vector<cBinaryRow> rows = MakeRows();
    for (int first = 0; first < kRows; first += kBatch) {
        window.AppendRows(std::vector<cBinaryRow>(rows.begin() + first,
                                                  rows.begin() + std::min(first + kBatch, kRows)));
    }
    window.EndListUpdate();
    while (window.ListModel().rowCount() < kRows || window.ListModel().Updating()) {
        QCoreApplication::processEvents();
    }

    TfrmSearch* search = window.OpenSearchWindow();
    TickEveryCriterion(*search);
    QCoreApplication::processEvents();

    // A timer that fires whenever the event loop gets a turn: the longest
    // time between two of its shots is what a user would feel.
    QElapsedTimer probeClock;
    qint64 lastShot = 0;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = probeClock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastShot);
        lastShot = now;
    });

    double ours = 1e9;
    double oursCpu = 1e9;
    double longestSlice = 0;
    double longestProbe = 0;
    int found = 0;
    for (int run = 0; run < kRuns; ++run) {
        QEventLoop loop;
        QObject::connect(search, &TfrmSearch::SearchFinished, &loop, &QEventLoop::quit);
        probeClock.start();
        lastShot = 0;
        longestGap = 0;
        probe.start();
        QElapsedTimer timer;
        timer.start();
        const double cpu = ThreadSeconds();
        search->btnSearchClick();
        loop.exec();
        const qint64 took = timer.nsecsElapsed();
        oursCpu = std::min(oursCpu, ThreadSeconds() - cpu);
        probe.stop();
        ours = std::min(ours, Seconds(took));
        longestSlice = std::max(longestSlice, search->LongestSliceSeconds());
        longestProbe = std::max(longestProbe, Seconds(longestGap));
        found = search->Results().rowCount();
    }

    const cRowSnapshot snapshot = window.ListModel().Snapshot();
    double peer = 1e9;
    double peerCpu = 1e9;
    size_t peerFound = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = ThreadSeconds();
        TSearchMatcher matcher(search->ReadCriteria());
        std::vector<const cBinaryRow*> matches;
        for (const cBinaryRow* row : snapshot.Rows) {
            if (matcher.Matches(*row)) {
                matches.push_back(row);
            }
        }
        peer = std::min(peer, Seconds(timer.nsecsElapsed()));
        peerCpu = std::min(peerCpu, ThreadSeconds() - cpu);
        peerFound = matches.size();
    }

    std::printf("rows: %d, every criterion ticked, %d results (plain loop: %zu)\n", kRows, found,
                peerFound);
    std::printf("search from the click to the results shown: %.3f s (best of %d), "
                "processor time %.3f s\n",
                ours, kRuns, oursCpu);
    std::printf("longest stretch without processing events: %.1f ms inside the search, "
                "%.1f ms seen by a timer\n",
                longestSlice * 1000, longestProbe * 1000);
    std::printf("plain loop applying the same criteria: %.3f s, processor time %.3f s\n", peer,
                peerCpu);
    std::printf("search: ours %.3f s, peer %.3f s, ratio %.2f\n", oursCpu, peerCpu,
                oursCpu / peerCpu);
    search->close();
    window.close();
    return found == static_cast<int>(peerFound) ? 0 : 1;
}
