#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Before a download: whether a release's par2 recovery can make up for the
// articles the servers lack. par2 cuts every file of its set into blocks of
// one size (a file's last block is short); a repair needs one recovery block
// per data block lost, whichever file it is in.
//
//   block size 8192, a file of 65536 bytes missing bytes 16384-32767
//   -> blocks 2 and 3 lost: needs 2; with a +4 volume whole on the servers,
//   "recoverable: needs 2 blocks, 4 available".

// Bytes Begin up to, not including, End of a file.
struct cByteRange {
    uint64_t Begin = 0;
    uint64_t End = 0;
};

// A file the recovery covers, with the bytes its missing articles held
// (a file not posted at all: one range over all of it).
struct cCoveredFile {
    uint64_t Length = 0;
    std::vector<cByteRange> Missing;
};

struct cRecoveryInputs {
    uint64_t BlockSize = 0; // of the par2 set's main packet
    std::vector<cCoveredFile> Files;
    // The recovery blocks of each volume whose articles some server has
    // every one of (the "+MM" of its name).
    std::vector<uint32_t> Volumes;
    // Files outside the par2 set that lack articles: no recovery helps them.
    std::vector<std::string> Uncovered;
};

struct cRecoveryVerdict {
    bool Judged = false; // false for inputs that cannot be judged (no block size)
    bool Recoverable = false;
    uint64_t Needed = 0;    // data blocks lost
    uint64_t Available = 0; // recovery blocks on the servers
    // "recoverable: needs 12 blocks, 40 available",
    // "not recoverable: needs 52 blocks, 40 available", "complete: 40 recovery
    // blocks available", and why a file outside the set stands in the way.
    std::string Text;
};

// The data blocks lost: those a missing range touches, counted once each.
cRecoveryVerdict JudgeRecovery(const cRecoveryInputs& inputs);

// The bytes part (1-based) of a file of parts articles held, when the server
// can only say the part is missing. Posters cut a file into parts of one size
// P, the last one shorter: with the file's length known (from par2), P lies
// between length / parts and (length - 1) / (parts - 1), which bounds where
// the part can lie. The articles' byte counts (from the overview or the NZB
// file) narrow that: the last article's count against the others' gives the
// last part's share. The estimate is then widened, since the counts carry
// headers and yEnc's escapes, which vary with the data; a range too wide
// costs a block more in the estimate, one too narrow would promise a repair
// that fails. The result always lies inside the bounds. articleBytes may be
// empty, hold zeros or be all alike: then only the bounds are used.
cByteRange EstimatedPartRange(uint64_t length, std::size_t part, std::size_t parts,
                              const std::vector<int32_t>& articleBytes);
