#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whether the parts of a yEnc binary, each sound on its own, made the file
// that was posted: every byte written by exactly one part, no part number
// claimed twice, and the whole file's CRC (when posted) matching. Each part
// is one range, so the judgement costs a sort of the parts, never a look at
// the bytes.
//
//   part 1: begin=1 end=100, part 2: begin=51 end=150  -> bytes 51-100 twice
//   part 1: begin=1 end=100, part 2: begin=201 end=300 -> bytes 101-200 in none
//   two articles both "=ybegin part=1"                -> part 1 claimed twice

// One part's bytes as they went into the file.
struct cYEncPiece {
    std::size_t Part = 0; // its place in the binary (1-based)
    int32_t Claimed = 0;  // the part= of its "=ybegin" line; 0 for none
    int64_t Offset = 0;   // where its bytes begin in the file (0-based)
    int64_t Written = 0;  // how many were written there
    bool PastEnd = false; // it had bytes beyond the file's end, not written
    bool Sound = false;   // it passed its own size and CRC checks
    uint32_t Crc = 0;     // the CRC of the bytes it brought
};

// What the posts said of the file as a whole.
struct cYEncFileClaims {
    int64_t Size = 0; // the bytes the file has
    // crc32= of the "=yend" lines, if any gave one; Disagree when two gave
    // different ones (then no file can match both).
    std::optional<uint32_t> Crc;
    bool CrcsDisagree = false;
    // Parts the server did not have: their ranges are known to be missing
    // and are reported as such, not as bytes in no part.
    bool PartsMissing = false;
};

// The problems, for the user, in the order a reader wants them; empty when
// the file is the one posted (as far as the parts' own checks say too):
//   "Parts #1 and #2 both say they are part 1",
//   "Parts #1 and #2 both hold bytes 51-100", "Bytes 101-200 are in no part",
//   "Part #3 runs past the file's end", "CRC error in the whole file".
// Only the first of each kind is named; the file is damaged either way.
std::vector<std::string> YEncCoverageProblems(std::vector<cYEncPiece> pieces,
                                              const cYEncFileClaims& claims);
