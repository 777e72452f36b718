#pragma once

#include "postprocess/ArchiveSets.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// What the unpack of one archive set is given and what it gives back; the
// job keeps the result's message as the reason it shows.

struct cUnpackInput {
    std::filesystem::path Folder; // the job's: volumes are read and files made here
    cArchiveSet Set;
    std::string Password; // given with the job; empty when none was
    // Set from any thread; the unpack ends soon after, leaving the volumes
    // and no half-written file behind.
    const std::atomic<bool>* Stop = nullptr;
    // Bytes written of the archive's total (0 when the archive does not give
    // it up front), called from the unpacking thread.
    std::function<void(uint64_t written, uint64_t total)> Progress;
    // The 7-Zip program for password-protected 7z sets; a test names one
    // that is not there.
    std::string SevenZipProgram = "7zz";
};

enum class eUnpackStatus {
    Done,
    PasswordProtected, // no password, a wrong one, or a format we cannot decrypt
    MissingVolume,
    Damaged,
    EntriesRefused, // the rest was unpacked; these entries would have left the folder
    DiskFull,
    Stopped,
    ProgramMissing,
    Failed,
};

struct cUnpackResult {
    eUnpackStatus Status = eUnpackStatus::Failed;
    std::string Message; // for the user; empty when Done
    // Paths made, relative to the folder ("a.mkv", "extras/b.nfo"), in order.
    std::vector<std::string> Files;
    uint64_t BytesWritten = 0;
};
