#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether data starts with the gzip magic bytes 1f 8b.
bool IsGzip(std::string_view data);

// Unpacks a gzip stream (several members one after another, as gzip
// allows). More than mostBytes unpacked is taken for a bomb and refused.
// False with error set on a damaged or truncated stream.
bool Gunzip(std::string_view data, std::string& out, std::string& error, size_t mostBytes);

// A bound on bytes as the messages name it: "256 MB", or "1000 bytes" for
// one that is no whole number of megabytes.
inline std::string BoundText(size_t bytes) {
    return bytes % (size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MB"
                                          : std::to_string(bytes) + " bytes";
}
