#pragma once

#include "download/cDownloadJob.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A job with par2 files fetches its small index file first and leaves its
// recovery volumes ("x.vol03+04.par2") unfetched until a repair asks for
// some: most jobs need none, and providers bill bytes.

// The file name a subject posts: the text between its first pair of double
// quotes ("[1/9] \"x.par2\" yEnc (1/1)" -> "x.par2"), else the subject.
std::string PostedFileName(const std::string& subject);

// Whether a posted file name is one of a par2 set's: "x.par2", "x.vol03+04.par2".
bool IsPar2FileName(const std::string& name);

// A file of a release as posted: its name and the bytes of its articles.
struct cListedFile {
    std::string Name;
    uint64_t Size = 0;
};

// Which of files serves as the par2 index: the first "x.par2", else the
// smallest recovery volume (every volume repeats the main and file
// packets); nothing when no file is a par2 file.
std::optional<std::size_t> Par2IndexAmong(std::span<const cListedFile> files);

// Moves the job's par2 index to the front of its files and takes its
// recovery volumes out of it, returning them. Without an index file
// ("x.par2") the smallest volume stays in the job as the index: every
// volume repeats the main and file packets. A job without a folder (files
// queued one by one) is left as it is.
std::vector<cQueuedBinary> HoldRecoveryVolumes(cDownloadJob& job);

// Takes the volumes whose posted names are among names out of held (which
// keeps the others) and returns them: what a repair fetches stops being
// held.
std::vector<cQueuedBinary> TakeHeldVolumes(std::vector<cQueuedBinary>& held,
                                           const std::vector<std::string>& names);
