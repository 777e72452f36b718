#pragma once

#include "nzb/cNzbFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What an NZB 1.1 head says of the job as a whole:
//   <head><meta type="password">s&amp;cret</meta></head>  ->  Password "s&cret"
// The first password that is not blank counts, trimmed of the blanks and
// line breaks a pretty-printer puts around it; other meta types are passed
// over.
struct cNzbHead {
    std::string Password; // empty when none was given
};

// Reads an NZB document (NZB 1.0 or 1.1, any namespace): every "file"
// element with its poster, date, subject, groups and segments, and what the
// "head" says (cNzbHead). Unknown elements are skipped; segments
// keep the file's order (they may come in any). A file without segments
// is left out. A document that is not well-formed, has another root, a
// segment without a whole number from 1 to kMostNzbSegmentNumber, with a
// byte count above kMostNzbSegmentBytes or without a plain message-id, or
// a date past kLatestNzbDate is refused as a whole: error then names the
// line and column, e.g. "Malformed NZB file (line 7, column 3): Opening and
// ending tag mismatch."
bool ParseNzb(std::string_view document, std::vector<cNzbFile>& files, cNzbHead& head,
              std::string& error);
// The same for a caller that has no use for the head.
bool ParseNzb(std::string_view document, std::vector<cNzbFile>& files, std::string& error);

// A binary of 100,000 parts is some 70 GB: no poster makes more, and a
// file's parts are held per segment listed.
constexpr int64_t kMostNzbSegmentNumber = 100000;
// A segment is one article, and the queue keeps its size in 32 bits.
constexpr int64_t kMostNzbSegmentBytes = INT32_MAX;
// 9999-12-31 23:59:59 UTC: a date counted in milliseconds stays in range.
constexpr int64_t kLatestNzbDate = 253402300799;
// An NZB file of a large binary is a few megabytes: a file, or a
// compressed file's content, above this is refused.
constexpr size_t kMostNzbBytes = size_t{256} << 20;

// The same for a file on disk, gzip-compressed ones (".nzb.gz", told by
// their first bytes) included, up to mostBytes (read or unpacked).
bool ReadNzbFile(const std::string& path, std::vector<cNzbFile>& files, cNzbHead& head,
                 std::string& error, size_t mostBytes = kMostNzbBytes);
bool ReadNzbFile(const std::string& path, std::vector<cNzbFile>& files, std::string& error,
                 size_t mostBytes = kMostNzbBytes);
