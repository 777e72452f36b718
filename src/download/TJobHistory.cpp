/*
 * Keeps ended download jobs in a vector in the order they were put in, and tells two optional
 * callbacks about changes. New and removed entries go through Changed, which reaches both
 * callbacks; restored ones reach only the window callback.
 */
#include "download/TJobHistory.h"

#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <iterator>
#include <limits>

uint64_t TJobHistory::Add(const std::string& server, const cDownloadJob& job,
                          const std::string& folder, int64_t endedAt) {
    cHistoryEntry entry;
    entry.Id = nextId_++;
    entry.Server = server;
    entry.Job = job;
    entry.Folder = folder;
    entry.EndedAt = endedAt;
    for (const cJobFile& file : job.Files) {
        // Sizes come from overviews and NZB files: a wrong one must not wrap.
        const std::optional<int64_t> sum =
            hz::CheckedAdd<int64_t>(entry.Size, std::max<int64_t>(file.Binary.Info.TotalSize, 0));
        // An overflowing sum sticks at the int64 maximum, and a negative size counts as 0: 700, -5
        // and 300 give 1000.
        entry.Size = sum.value_or(std::numeric_limits<int64_t>::max());
    }
    entries_.push_back(std::move(entry));
    Changed(entries_.back(), true);
    return entries_.back().Id;
}

void TJobHistory::Restore(cHistoryEntry entry) {
    // Keeps new Ids above every restored one, in whatever order they come: 7 then 3 leaves 8 next.
    nextId_ = std::max(nextId_, entry.Id + 1);
    entries_.push_back(std::move(entry));
    // The recorder is not called, as the entry is already on disk.
    if (onChange_) {
        onChange_();
    }
}

bool TJobHistory::Remove(uint64_t id) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [id](const cHistoryEntry& entry) { return entry.Id == id; });
    if (found == entries_.end()) {
        return false;
    }
    // Moved out before the erase, because the callbacks run afterwards and the recorder still
    // needs the entry.
    const cHistoryEntry gone = std::move(*found);
    entries_.erase(found);
    Changed(gone, false);
    return true;
}

std::optional<cHistoryEntry> TJobHistory::Entry(uint64_t id) const {
    for (const cHistoryEntry& entry : entries_) {
        if (entry.Id == id) {
            return entry;
        }
    }
    return std::nullopt;
}

std::vector<cHistoryEntry> TJobHistory::Entries(const std::string& server) const {
    std::vector<cHistoryEntry> entries;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(entries),
                 [&server](const cHistoryEntry& entry) { return entry.Server == server; });
    return entries;
}

void TJobHistory::Changed(const cHistoryEntry& entry, bool added) {
    if (recorder_) {
        recorder_(entry, added);
    }
    if (onChange_) {
        onChange_();
    }
}
