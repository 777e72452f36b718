#pragma once

#include "assembly/cBinaryRow.h"
#include "cCliContext.h"

#include <optional>
#include <string>
#include <vector>

// Runs a header fetch and assembly of group on server, status texts to
// stderr; rows receives the complete binaries in the main list's default
// order. False (the reason already on stderr) when the fetch failed.
bool FetchBinaries(const cCliContext& context, const std::string& server, const std::string& group,
                   std::vector<cBinaryRow>& rows);

// One binary as a line of text, tab-separated: subject, part count, total
// size in bytes, author, ISO 8601 local date, article numbers joined by
// commas; ends in a newline.
std::string BinaryRowLine(const cBinaryRow& row);

// fetch SERVER GROUP: one line per complete binary, tab-separated: subject,
// part count, total size in bytes, author, ISO 8601 local date, article
// numbers joined by commas. With nzb (--nzb FILE [PATTERN...]) the binaries
// whose subject holds one of the patterns (all when none is given) are
// also written to that NZB file, and only they are printed.
int RunFetch(const cCliContext& context, const std::vector<std::string>& operands,
             const std::optional<std::string>& nzb);
