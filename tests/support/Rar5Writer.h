#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Test fixtures in RAR 5 (the published format, stored entries only: Debian
// has no program that writes rar). Each volume is the signature, a main
// archive header, file headers each followed by its data, and an end of
// archive header; every header is preceded by the CRC32 of its size field
// and body, and sizes and flags are vints (7 bits a byte, low first, high
// bit "more"). A file split between volumes repeats its file header in each,
// flagged "continued from the previous volume" / "continues in the next";
// each part carries the CRC32 of its own bytes, the last one the whole
// file's.

struct cRar5Entry {
    std::string Name; // '/' between folders, as the format has it
    std::string Data;
    bool Directory = false;
    // Marks the entry encrypted (an encryption record in its extra area);
    // the data is left as it is, since no reader gets to decrypt it.
    bool Encrypted = false;
};

// Writes `stem`.rar, or `stem`.part1.rar, .part2.rar, ... when the entries'
// data exceed `dataPerVolume` (0: one volume); returns the volumes' paths.
std::vector<std::filesystem::path> WriteRar5(const std::filesystem::path& folder,
                                             const std::string& stem,
                                             const std::vector<cRar5Entry>& entries,
                                             size_t dataPerVolume = 0);
