/*
 * Opens a store file and takes its type and size from the open descriptor, so both describe the
 * file actually held; that size then decides the mmap flags.
 */
#include "store/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

int Open(const std::string& path, int flags, uint64_t& size, std::string& why) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        // No system call failed here, so errno is given a value, after close, which could change
        // it.
        errno = EINVAL;
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

int MapFlags(uint64_t size) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for an unknown value; memory then counts as 0 and only size 0 gets
    // MAP_POPULATE.
    const uint64_t memory = pages > 0 && pageSize > 0
                                ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)
                                : 0;
    return size <= memory / 4 ? MAP_SHARED | MAP_POPULATE : MAP_SHARED;
}

} // namespace RegularFile
