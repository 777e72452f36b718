#pragma once

#include "assembly/TPartSlots.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

// The open candidates of one template and part count, by their position in
// the assembler's candidate array, ascending: the order a walk over the
// whole array meets them in. A part goes to the first of them that lacks
// it, so finding that one must not cost a look at every candidate: a
// hundred thousand reposts of "same.jpg (1/2)" would otherwise cost a
// hundred thousand looks each.
//
// Positions are kept in blocks. Once there are more than one, every block
// counts how many of its candidates hold each part number, and so does the
// whole list: a search skips a block whose candidates all hold the part,
// and ends at once when every candidate holds it.
class TCandidateOrder {
  public:
    // The filled parts of the candidate at a position.
    using PartsAt = std::function<const TPartSlots&(int32_t position)>;

    explicit TCandidateOrder(size_t blockSize = 256);

    bool Empty() const { return size_ == 0; }
    size_t Size() const { return size_; }

    // The smallest position whose candidate lacks partNo, or -1; lacks(position)
    // answers for one candidate.
    template <class Lacks> int32_t FirstLacking(int32_t partNo, Lacks lacks) const {
        if (size_ <= 1) {
            return size_ == 1 && lacks(only_) ? only_ : -1;
        }
        if (counting_ && Holding(total_, partNo) == size_) {
            return -1;
        }
        for (const cBlock& block : blocks_) {
            if (counting_ && Holding(block.Holding, partNo) == block.Positions.size()) {
                continue;
            }
            for (int32_t position : block.Positions) {
                if (lacks(position)) {
                    return position;
                }
            }
        }
        return -1;
    }

    // A candidate with the parts it holds now, at a position not listed yet.
    void Add(int32_t position, const TPartSlots& parts, const PartsAt& partsAt);
    // A listed candidate leaves, with the parts it holds.
    void Remove(int32_t position, const TPartSlots& parts);
    // The candidate at a listed position has been given partNo.
    void CountPart(int32_t position, int32_t partNo);

  private:
    using cCounts = std::unordered_map<int32_t, size_t>;
    struct cBlock {
        std::vector<int32_t> Positions;
        cCounts Holding;
    };

    static size_t Holding(const cCounts& counts, int32_t partNo) {
        const auto found = counts.find(partNo);
        return found == counts.end() ? 0 : found->second;
    }
    static void Count(cCounts& counts, const TPartSlots& parts, bool add);
    size_t BlockOf(int32_t position) const;
    void AddLast(int32_t position, const TPartSlots& parts, const PartsAt& partsAt);
    void Split(size_t block, const PartsAt& partsAt);
    void MergeWithNext(size_t block);
    void StartCounting(const PartsAt& partsAt);
    void NoteOnly();

    size_t blockSize_;
    size_t size_ = 0;
    // The position listed when there is one: most keys have one candidate
    // open, and a search then needs no look at the blocks. A key's first
    // candidate is listed here alone, without a block, until a second comes:
    // most keys never get one, and their blocks would be made and freed for
    // nothing.
    int32_t only_ = -1;
    bool counting_ = false;
    cCounts total_;
    std::vector<cBlock> blocks_;
};
