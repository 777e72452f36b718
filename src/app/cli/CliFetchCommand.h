#pragma once

#include "assembly/cBinaryRow.h"
#include "cCliContext.h"
#include "nntp/cTrafficCounts.h"

#include <optional>
#include <string>
#include <vector>

// How the fetch command's fetch runs (its options) and what it moved.
struct cFetchChoices {
    int32_t Connections = 0; // --connections N; 0: the server's setting
    bool Compression = true; // --no-compress turns it off
    bool UseCache = true;    // --no-cache: the group's header cache is neither read nor changed
    bool Incomplete = false; // --incomplete: the files missing a part too, after the others
    cTrafficCounts Traffic;  // filled in by the fetch
    int32_t ConnectionsUsed = 0;
};

// Runs a header fetch and assembly of group on server, status texts to
// stderr; rows receives the complete binaries in the main list's default
// order. False (the reason already on stderr) when the fetch failed.
bool FetchBinaries(const cCliContext& context, const std::string& server, const std::string& group,
                   std::vector<cBinaryRow>& rows, cFetchChoices* choices = nullptr);

// One binary as a line of text, tab-separated: subject, part count, total
// size in bytes, author, ISO 8601 local date, article numbers joined by
// commas; ends in a newline. A file missing parts gives its part count as
// seen/announced ("7/9") and 0 for each missing part's number.
std::string BinaryRowLine(const cBinaryRow& row);

// fetch SERVER GROUP: one line per complete binary, tab-separated: subject,
// part count, total size in bytes, author, ISO 8601 local date, article
// numbers joined by commas. With nzb (--nzb FILE [PATTERN...]) the binaries
// whose subject holds one of the patterns (all when none is given) are
// also written to that NZB file, and only they are printed. A last line on
// stderr says how many connections fetched the overviews and the bytes
// they moved on the wire and as text.
int RunFetch(const cCliContext& context, const std::vector<std::string>& operands,
             const std::optional<std::string>& nzb, cFetchChoices choices);
