#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Writes that go on until every byte went: write(2) and pwrite(2) may take
// fewer bytes than asked, or be interrupted by a signal. False with errno
// set when they could not (ENOSPC for a write that took nothing, which a
// full file system gives).
bool WriteWhole(int fd, std::string_view bytes);
bool WriteWholeAt(int fd, const void* data, std::size_t size, uint64_t offset);
