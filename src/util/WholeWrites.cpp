/*
 * Both functions repeat the system call with whatever the last one left over, so a failure can
 * come after part of the data is already written.
 */
#include "util/WholeWrites.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

bool WriteWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                // A return of 0 sets no errno, so the caller would see a stale value.
                errno = ENOSPC;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool WriteWholeAt(int fd, const void* data, std::size_t size, uint64_t offset) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, at, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
        // The offset moves with the pointer: 100 bytes at offset 50, of which 60 were taken, go on
        // with 40 at 110.
        offset += static_cast<uint64_t>(written);
    }
    return true;
}
