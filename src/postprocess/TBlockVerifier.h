#pragma once

#include "download/IDecodedBytesObserver.h"
#include "postprocess/Par2Packets.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

// Checks one downloaded file against its par2 blocks while it is written,
// so that when its last article is in, its damaged blocks are known without
// reading it back: a CRC32 per block of the set's slice size, joined from
// the pieces that arrive (a block often spans two articles, and articles
// come in any order), and the first 16 KB kept for their MD5 (how par2
// names a file whatever name it was posted under).
//
// A block is damaged when its CRC32 (the last block padded with zeros to
// the slice size, as par2 computes it) differs from the set's, when some of
// its bytes never came (a missing or failed article leaves its range
// unwritten), or when some came twice (what stands in the file then is not
// known here). The MD5s of the blocks are par2's own check when it repairs.
//
// Which par2 file this is need not be known while it downloads: the slice
// size is the set's, and the file is matched by its 16 KB MD5 at the end.
class TBlockVerifier : public IDecodedBytesObserver {
  public:
    static constexpr uint64_t kHeadSize = 16 * 1024;
    // A par2 set has at most this many source blocks in all files: bytes
    // past them (a set claiming 4-byte blocks for a large file) are not
    // kept track of, and such a file has no verdict here.
    static constexpr uint64_t kMostBlocks = 32768;

    explicit TBlockVerifier(uint64_t sliceSize);

    // Takes the bytes' CRC32 piece by piece, at block boundaries, and
    // returns the CRC of them all joined.
    uint32_t Written(int64_t offset, std::span<const unsigned char> bytes) override;

    // The MD5 of the file's first min(length, 16 KB) bytes, or nothing when
    // some of them never came.
    std::optional<cMd5> Md5Of16k(uint64_t length) const;

    // The numbers (0-based, ascending) of the damaged blocks of a file of
    // this length whose blocks the set describes with slices; nothing when
    // slices are not as many as such a file has, or more than kMostBlocks.
    std::optional<std::vector<uint64_t>> DamagedBlocks(std::span<const cPar2Slice> slices,
                                                       uint64_t length) const;

  private:
    // A run of bytes within one block that arrived contiguously.
    struct cPiece {
        uint64_t Begin = 0; // within the block
        uint64_t Size = 0;
        uint32_t Crc = 0;
    };

    void Add(uint64_t block, cPiece piece);
    bool BlockSound(uint64_t block, uint64_t size, uint32_t crc) const;

    uint64_t sliceSize_;
    std::map<uint64_t, std::vector<cPiece>> pieces_; // per block, by Begin, disjoint
    std::set<uint64_t> writtenTwice_;
    std::vector<unsigned char> head_;
    std::bitset<kHeadSize> headCame_;
};
