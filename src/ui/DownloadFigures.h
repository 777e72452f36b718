#pragma once

#include <QString>
#include <cstdint>

// The texts of the download window's figures, in the user's number format.

// A size short enough for a line of totals: "512 bytes", "850 KB",
// "45.2 MB", "1.3 GB".
QString ShortSize(int64_t bytes);

// A speed in KB/s below 1 MB/s, so a slow server reads "85 KB/s" and not
// "0.1 MB/s": "850 KB/s", "1.2 MB/s".
QString SpeedText(double bytesPerSecond);

// A span of time, coarser as it grows: "14 s", "2 min 5 s", "1 h 3 min".
QString DurationText(int64_t seconds);

// How a queue's run ended, on one line:
//   "21 files decoded, 1 damaged, 0 failed, in 14 s"
// with "; stopped, 3 left in the queue" after it when the user stopped it.
// Damaged files are among the decoded ones.
struct cRunSummary {
    int Decoded = 0;
    int Damaged = 0;
    int Failed = 0;
    int Left = 0;
    bool Stopped = false;
    int64_t Seconds = 0;
};
QString SummaryText(const cRunSummary& run);
