#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

// How far a download window's whole queue is: binaries done of all queued
// in this run, and bytes done of all their sizes (the overviews' byte
// counts). Rows the user deletes from the queue leave the totals; a binary
// counts as done when it has been decoded or given up.
class TDownloadTotals {
  public:
    void Queued(int64_t bytes) {
        ++files_;
        bytes_ += std::max<int64_t>(bytes, 0);
    }
    void Unqueued(int64_t bytes) {
        files_ = std::max(files_ - 1, 0);
        bytes_ = std::max<int64_t>(bytes_ - std::max<int64_t>(bytes, 0), 0);
    }
    // The binary in progress: its size, then the bytes received of it.
    void Started(int64_t size) {
        currentSize_ = std::max<int64_t>(size, 0);
        currentDone_ = 0;
    }
    void Received(int64_t position) {
        currentDone_ = std::clamp<int64_t>(position, 0, currentSize_);
    }
    // The binary in progress was dropped (a pause): it waits again whole.
    void Dropped() {
        currentSize_ = 0;
        currentDone_ = 0;
    }
    void Finished() {
        ++filesDone_;
        bytesDone_ += currentSize_;
        currentSize_ = 0;
        currentDone_ = 0;
    }

    int Files() const { return files_; }
    int FilesDone() const { return std::min(filesDone_, files_); }
    int64_t Bytes() const { return bytes_; }
    int64_t BytesDone() const { return std::min(bytesDone_ + currentDone_, bytes_); }
    // Seconds until the rest has come at bytesPerSecond; nothing without a
    // speed or without anything left.
    std::optional<int64_t> SecondsLeft(double bytesPerSecond) const {
        if (!(bytesPerSecond >= 1.0) || BytesDone() >= Bytes()) {
            return std::nullopt;
        }
        return static_cast<int64_t>(static_cast<double>(Bytes() - BytesDone()) / bytesPerSecond +
                                    0.5);
    }

  private:
    int files_ = 0;
    int filesDone_ = 0;
    int64_t bytes_ = 0;
    int64_t bytesDone_ = 0;
    int64_t currentSize_ = 0;
    int64_t currentDone_ = 0;
};
