#pragma once

#include "postprocess/Md5.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

// The packets of a par2 recovery set (par2 2.0): every packet starts with
// "PAR2\0PKT", its length (a multiple of 4, header included), the MD5 of
// everything after that MD5, the recovery set's id and its type. A packet
// whose MD5 does not match, whose type is unknown, or whose body does not
// fit its type is skipped and counted; reading goes on at the next magic,
// as the format asks of every reader (volumes repeat the main packets so a
// damaged one costs nothing).

using cPar2Id = std::array<uint8_t, 16>;

// One file of the set, as its file description packet names it.
struct cPar2File {
    cPar2Id Id{};
    cMd5 FullMd5{};
    cMd5 Md5Of16k{}; // of the first 16 KB (the whole file when shorter)
    uint64_t Length = 0;
    std::string Name; // as posted in the packet, trailing NULs cut
    // Empty when Name is a plain file name; else why it may not be used
    // ("a path", "a control character", ...): the file keeps its posted name.
    std::string NameRefusal;
};

// The checksums of one block ("slice") of a file.
struct cPar2Slice {
    cMd5 Md5{};
    uint32_t Crc32 = 0;
};

struct cPar2Set {
    cPar2Id SetId{};
    bool HasMain = false;
    uint64_t SliceSize = 0;
    std::vector<cPar2Id> RecoveryFiles; // the files the recovery blocks cover, in order
    std::vector<cPar2Id> OtherFiles;    // listed, not covered
    std::map<cPar2Id, cPar2File> Files;
    std::map<cPar2Id, std::vector<cPar2Slice>> Slices;
    std::string Creator;
    uint32_t RecoveryBlocks = 0; // recovery slice packets read (distinct exponents)
    uint32_t SkippedPackets = 0; // damaged, unknown, or of another set

    // The number of slices a file of this length takes, or 0 without a main packet.
    uint64_t SlicesFor(uint64_t length) const;
};

// Why name may not name a file in a job's folder, or empty when it may: a
// path separator, "." or "..", a control character, or nothing at all.
std::string Par2NameRefusal(const std::string& name);

// Reads the packets of one or more par2 files into one set: the set of the
// first main packet met (or of the first good packet until one comes).
class TPar2Reader {
  public:
    void Read(std::span<const uint8_t> bytes);
    const cPar2Set& Set() const { return set_; }

  private:
    bool Take(std::span<const uint8_t> packet);
    bool TakeMain(std::span<const uint8_t> body);
    bool TakeFile(std::span<const uint8_t> body);
    bool TakeSlices(std::span<const uint8_t> body);

    cPar2Set set_;
    bool haveSetId_ = false;
    std::vector<uint32_t> exponents_;
};
