#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One segment of an NZB file: one article of the file.
struct cNzbSegment {
    int64_t Bytes = 0;
    int32_t Number = 0;    // 1-based part number
    std::string MessageId; // without angle brackets, as the file holds it
    bool operator==(const cNzbSegment&) const = default;
};

// One "file" element: a binary with its articles.
struct cNzbFile {
    std::string Poster;
    int64_t Date = 0; // seconds since 1970-01-01 UTC; 0 when unknown
    std::string Subject;
    std::vector<std::string> Groups;
    std::vector<cNzbSegment> Segments; // in the file's order
    bool operator==(const cNzbFile&) const = default;
};
