/*
 * Turns the calls a fetch makes into short texts in one event list, and keeps status texts and
 * rows in lists of their own as well. One mutex guards the three lists, and the readers return
 * copies, so a result stays valid while recording goes on.
 */
#include "TFetchRecorder.h"

#include <algorithm>

void TFetchRecorder::ShowStatus(const std::string& text, bool isError) {
    {
        // The lock ends with this block: Add takes the same non-recursive mutex, and OnStatus may
        // call the readers.
        std::lock_guard lock(mutex_);
        statuses_.push_back(text);
    }
    Add((isError ? "error:" : "status:") + text);
    if (OnStatus) {
        OnStatus(text);
    }
}

void TFetchRecorder::ShowProgress(const cFetchProgress& progress) {
    if (!progress.Active) {
        Add("progress off");
        return;
    }
    Add("progress " + std::to_string(static_cast<long long>(progress.Position)) + "/" +
        std::to_string(static_cast<long long>(progress.Maximum)));
}

void TFetchRecorder::AppendRows(std::vector<cBinaryRow>&& rows) {
    // Runs before the lock below, because Add locks the mutex itself.
    Add("rows " + std::to_string(rows.size()));
    std::lock_guard lock(mutex_);
    for (cBinaryRow& row : rows) {
        rows_.push_back(std::move(row));
    }
}

void TFetchRecorder::Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<std::string> TFetchRecorder::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> TFetchRecorder::Statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

std::vector<cBinaryRow> TFetchRecorder::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

int TFetchRecorder::Count(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
}
