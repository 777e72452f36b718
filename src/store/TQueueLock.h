#pragma once

#include <string>

// One writer per server's download queue: the program and the companion
// each take this lock before they read or write the queue kept in the
// server's folder, and the second to come is told so. The lock is the
// kernel's (flock on a file of its own), so a program that crashed or was
// killed holds it no longer; the file itself is left in place.
class TQueueLock {
  public:
    static constexpr const char* kFileName = "queue.lock";

    TQueueLock() = default;
    ~TQueueLock();
    TQueueLock(TQueueLock&& other) noexcept;
    TQueueLock& operator=(TQueueLock&& other) noexcept;
    TQueueLock(const TQueueLock&) = delete;
    TQueueLock& operator=(const TQueueLock&) = delete;

    // Takes the lock of the queue kept in serverFolder (which exists) for
    // the server of that name. False with message set when another running
    // program holds it ("the queue of SERVER is in use by another running
    // program") or the lock file cannot be opened.
    bool Acquire(const std::string& serverFolder, const std::string& server, std::string& message);
    void Release();
    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};
