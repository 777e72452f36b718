/*
 * Checks a file's par2 blocks from its bytes as they are written, without reading the file back.
 * Written cuts each run at block boundaries and passes the CRC32 of each piece to Add, which joins
 * adjoining pieces in pieces_, so runs may come in any order. DamagedBlocks compares the joined
 * CRCs with those of the par2 set, and Md5Of16k hashes the file's start, kept aside in head_. Both
 * answer from what has been written so far, so they belong after the last write.
 */
#include "postprocess/TBlockVerifier.h"

#include "download/Crc32.h"

#include <algorithm>
#include <array>

namespace {

// The CRC32 of crc's bytes followed by count zeros: par2 pads a file's
// last block to the slice size before it takes its checksums.
uint32_t PadWithZeros(uint32_t crc, uint64_t count) {
    // Fed in chunks from one shared array: 150000 zeros go as 65536, 65536 and 18928.
    static const std::array<unsigned char, 64 * 1024> zeros{};
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(count, zeros.size()));
        crc = Crc32(crc, zeros.data(), n);
        count -= n;
    }
    return crc;
}

} // namespace

// A slice size of 0 becomes 1, as the other methods divide by it.
TBlockVerifier::TBlockVerifier(uint64_t sliceSize)
    : sliceSize_(std::max<uint64_t>(sliceSize, 1)), head_(kHeadSize) {}

uint32_t TBlockVerifier::Written(int64_t offset, std::span<const unsigned char> bytes) {
    // These bytes belong to no block: the caller gets their CRC, but nothing is recorded.
    if (offset < 0) {
        return Crc32(0, bytes.data(), bytes.size());
    }
    uint64_t at = static_cast<uint64_t>(offset);
    if (at < kHeadSize) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(kHeadSize - at, bytes.size()));
        std::copy_n(bytes.begin(), n, head_.begin() + static_cast<std::ptrdiff_t>(at));
        // Marked byte by byte, since runs may leave gaps or come out of order.
        for (std::size_t i = 0; i < n; ++i) {
            headCame_.set(static_cast<std::size_t>(at) + i);
        }
    }
    // Split at block boundaries: each byte passes through the CRC once,
    // for its block's piece; the whole run's CRC is joined from the pieces.
    uint32_t crc = 0;
    while (!bytes.empty()) {
        const uint64_t block = at / sliceSize_;
        // Blocks from here on are not recorded; DamagedBlocks gives no answer for a file that has
        // them.
        if (block >= kMostBlocks) {
            return Crc32Combine(crc, Crc32(0, bytes.data(), bytes.size()),
                                static_cast<int64_t>(bytes.size()));
        }
        // With slices of 1000, 500 bytes at offset 800 become 200 at 800 in block 0 and 300 at 0
        // in block 1.
        const uint64_t within = at % sliceSize_;
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>(sliceSize_ - within, bytes.size()));
        const uint32_t pieceCrc = Crc32(0, bytes.data(), n);
        crc = Crc32Combine(crc, pieceCrc, static_cast<int64_t>(n));
        Add(block, cPiece{within, n, pieceCrc});
        bytes = bytes.subspan(n);
        at += n;
    }
    return crc;
}

// Inserts piece among the block's pieces, joining it to the ones it
// touches so that a block written whole ends as one piece.
void TBlockVerifier::Add(uint64_t block, cPiece piece) {
    std::vector<cPiece>& list = pieces_[block];
    // The list is sorted by Begin and free of overlaps, so looking at the two neighbours is
    // enough.
    auto next = std::lower_bound(list.begin(), list.end(), piece.Begin,
                                 [](const cPiece& p, uint64_t begin) { return p.Begin < begin; });
    const bool overlapsNext = next != list.end() && piece.Begin + piece.Size > next->Begin;
    const bool overlapsPrevious =
        next != list.begin() && std::prev(next)->Begin + std::prev(next)->Size > piece.Begin;
    // The old bytes' share cannot be taken out of a joined CRC, so BlockSound fails such a block,
    // even if the same bytes came twice.
    if (overlapsNext || overlapsPrevious) {
        writtenTwice_.insert(block);
        return;
    }
    if (next != list.begin() && std::prev(next)->Begin + std::prev(next)->Size == piece.Begin) {
        cPiece& previous = *std::prev(next);
        previous.Crc = Crc32Combine(previous.Crc, piece.Crc, static_cast<int64_t>(piece.Size));
        previous.Size += piece.Size;
        // The piece may have closed a gap: 100-199 arriving between 0-99 and 200-299 leaves one
        // piece of 300 bytes.
        if (next != list.end() && previous.Begin + previous.Size == next->Begin) {
            previous.Crc = Crc32Combine(previous.Crc, next->Crc, static_cast<int64_t>(next->Size));
            previous.Size += next->Size;
            list.erase(next);
        }
        return;
    }
    if (next != list.end() && piece.Begin + piece.Size == next->Begin) {
        next->Crc = Crc32Combine(piece.Crc, next->Crc, static_cast<int64_t>(next->Size));
        next->Begin = piece.Begin;
        next->Size += piece.Size;
        return;
    }
    list.insert(next, piece);
}

std::optional<cMd5> TBlockVerifier::Md5Of16k(uint64_t length) const {
    // A shorter file is hashed over its own length. Each byte must have come, or the hash would
    // cover bytes nobody wrote.
    const std::size_t n = static_cast<std::size_t>(std::min(length, kHeadSize));
    for (std::size_t i = 0; i < n; ++i) {
        if (!headCame_.test(i)) {
            return std::nullopt;
        }
    }
    return Md5Of(std::span<const uint8_t>(head_.data(), n));
}

// Whether the block came whole, once, with the CRC par2 gives it.
bool TBlockVerifier::BlockSound(uint64_t block, uint64_t size, uint32_t crc) const {
    if (writtenTwice_.contains(block)) {
        return false;
    }
    const auto it = pieces_.find(block);
    if (it == pieces_.end() || it->second.size() != 1) {
        return false;
    }
    const cPiece& whole = it->second.front();
    return whole.Begin == 0 && whole.Size == size &&
           PadWithZeros(whole.Crc, sliceSize_ - size) == crc;
}

std::optional<std::vector<uint64_t>>
TBlockVerifier::DamagedBlocks(std::span<const cPar2Slice> slices, uint64_t length) const {
    const uint64_t count = length / sliceSize_ + (length % sliceSize_ != 0 ? 1 : 0);
    // Nothing means the blocks cannot be judged; an empty list means none is damaged.
    if (slices.size() != count || count > kMostBlocks) {
        return std::nullopt;
    }
    std::vector<uint64_t> damaged;
    for (uint64_t block = 0; block < count; ++block) {
        // The last block may be short: 2500 bytes in slices of 1000 give block 2 a size of 500,
        // and BlockSound pads its CRC with 500 zeros.
        const uint64_t size = std::min(sliceSize_, length - block * sliceSize_);
        if (!BlockSound(block, size, slices[block].Crc32)) {
            damaged.push_back(block);
        }
    }
    return damaged;
}
