/*
 * Holds an exclusive flock for as long as the object keeps the descriptor open. Acquire gives up
 * an earlier lock before it tries the new one, so after a failed call nothing is held.
 */
#include "store/TQueueLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

TQueueLock::~TQueueLock() {
    Release();
}

// The source is left with -1, so its destructor closes nothing and the lock has one owner.
TQueueLock::TQueueLock(TQueueLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TQueueLock& TQueueLock::operator=(TQueueLock&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool TQueueLock::Acquire(const std::string& serverFolder, const std::string& server,
                         std::string& message) {
    Release();
    std::string path = serverFolder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += kFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        message = "Could not open " + path + ": " + std::strerror(errno);
        return false;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; only a call broken off
    // by a signal is repeated.
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Saved first, since close() may change errno.
        const int error = errno;
        ::close(fd);
        message = error == EWOULDBLOCK
                      ? "the queue of " + server + " is in use by another running program"
                      : "Could not lock " + path + ": " + std::strerror(error);
        return false;
    }
    fd_ = fd;
    return true;
}

void TQueueLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_); // ends the lock
        fd_ = -1;
    }
}
