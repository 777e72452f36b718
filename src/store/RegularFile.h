#pragma once

#include <cstdint>
#include <string>

// Opening the files of the store that are mapped (the header cache and its
// kept rows): a FIFO, a folder or a device in their place is refused
// without waiting on it, and a file is mapped whole at once only when it
// is small beside the machine's memory.
namespace RegularFile {

// Opens path with flags (O_NONBLOCK and O_CLOEXEC added), so that a FIFO
// is not waited on, and checks what it is before anything is read. The
// descriptor of a regular file with its size; -1 with why set otherwise
// ("Is a directory", "not a regular file").
int Open(const std::string& path, int flags, uint64_t& size, std::string& why);

// The mmap flags for reading a file of size that is read whole soon after:
// its pages are read in one call (MAP_POPULATE) unless the file is larger
// than a quarter of the machine's memory, when only what is read is
// brought in.
int MapFlags(uint64_t size);

} // namespace RegularFile
