#pragma once

#include "download/cDownloadJob.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A job that has ended, as the history keeps it: the job with its files
// and end state, where its files went, its server, when it ended and the
// bytes it was queued with.
struct cHistoryEntry {
    uint64_t Id = 0; // given by the history
    std::string Server;
    cDownloadJob Job;
    std::string Folder;  // the job's folder, a full path
    int64_t EndedAt = 0; // seconds since the epoch
    int64_t Size = 0;    // the files' sizes added up
};

// The jobs that have ended, newest last, for every server. Lives on the
// user-interface thread. It keeps them in memory; whoever keeps them on
// disk watches the changes (SetRecorder) and hands back what it read
// (Restore).
class TJobHistory {
  public:
    // Adds the ended job and returns the entry's Id.
    uint64_t Add(const std::string& server, const cDownloadJob& job, const std::string& folder,
                 int64_t endedAt);
    // Puts back an entry read from disk, with its Id.
    void Restore(cHistoryEntry entry);
    // false when id names no entry.
    bool Remove(uint64_t id);
    std::optional<cHistoryEntry> Entry(uint64_t id) const;
    // The entries of one server, oldest first.
    std::vector<cHistoryEntry> Entries(const std::string& server) const;

    // Called after every change with the entry and whether it came (true)
    // or went (false).
    using Recorder = std::function<void(const cHistoryEntry& entry, bool added)>;
    void SetRecorder(Recorder recorder) { recorder_ = std::move(recorder); }
    // Called after every change, for the windows that list the entries.
    void SetChangeCallback(std::function<void()> callback) { onChange_ = std::move(callback); }

  private:
    void Changed(const cHistoryEntry& entry, bool added);

    std::vector<cHistoryEntry> entries_;
    uint64_t nextId_ = 1;
    Recorder recorder_;
    std::function<void()> onChange_;
};
