#pragma once

#include "download/TJobHistory.h"

#include <string>
#include <vector>

// The history of one server's ended jobs on disk: a small file of its own
// in the server's folder, rewritten whole at every change (a fresh file,
// synced, renamed over the old one, the folder synced), so a crash leaves
// either the old history or the new one, never a part of either.
//
// Each entry keeps what Retry needs again: the job with its files, their
// binaries' articles, states and decoded paths, its recovery volumes (held
// back or fetched) and whether a password came with it (the password
// itself is gone with the job's end: the key read back names none), and
// the folder, date and size the History tab shows.

namespace JobHistoryFile {

inline constexpr const char* kFileName = "history";

// false with message set when the file could not be written; what was on
// disk before stays.
bool Write(const std::string& serverFolder, const std::vector<cHistoryEntry>& entries,
           std::string& message);
// The entries kept, oldest first, each of server and with Id 0 (the
// history gives them theirs). No file: none. A file that cannot be read,
// or is damaged from some entry on: the entries before it, message saying
// what was dropped.
std::vector<cHistoryEntry> Read(const std::string& serverFolder, const std::string& server,
                                std::string& message);

} // namespace JobHistoryFile
