#include "assembly/TCandidateOrder.h"

#include <algorithm>

TCandidateOrder::TCandidateOrder(size_t blockSize) : blockSize_(std::max<size_t>(blockSize, 2)) {}

void TCandidateOrder::Count(cCounts& counts, const TPartSlots& parts, bool add) {
    parts.ForEachFilled([&](int32_t partNo) {
        if (add) {
            ++counts[partNo];
        } else if (const auto found = counts.find(partNo); --found->second == 0) {
            counts.erase(found);
        }
    });
}

// The block that holds position, or would take it in order; there is one.
size_t TCandidateOrder::BlockOf(int32_t position) const {
    const auto after =
        std::lower_bound(blocks_.begin(), blocks_.end(), position,
                         [](const cBlock& block, int32_t p) { return block.Positions.back() < p; });
    return after == blocks_.end() ? blocks_.size() - 1
                                  : static_cast<size_t>(after - blocks_.begin());
}

void TCandidateOrder::NoteOnly() {
    only_ = size_ == 1 ? blocks_.front().Positions.front() : -1;
}

void TCandidateOrder::Add(int32_t position, const TPartSlots& parts, const PartsAt& partsAt) {
    if (blocks_.empty()) {
        if (size_ == 0 && !counting_) {
            only_ = position;
            size_ = 1;
            return;
        }
        if (size_ == 1) { // the one listed alone joins a block first
            blocks_.emplace_back().Positions.push_back(only_);
        }
    }
    if (!blocks_.empty() && position > blocks_.back().Positions.back()) {
        AddLast(position, parts, partsAt);
        NoteOnly();
        return;
    }
    const size_t at = blocks_.empty() ? 0 : BlockOf(position);
    if (blocks_.empty()) {
        blocks_.emplace_back();
    }
    cBlock& block = blocks_[at];
    block.Positions.insert(
        std::lower_bound(block.Positions.begin(), block.Positions.end(), position), position);
    ++size_;
    if (counting_) {
        Count(block.Holding, parts, true);
        Count(total_, parts, true);
    }
    if (block.Positions.size() > blockSize_) {
        // Counting starts with the second block; the new part's candidate
        // is listed by then and counted with the others.
        if (!counting_) {
            StartCounting(partsAt);
        }
        Split(at, partsAt);
    }
    NoteOnly();
}

// A new candidate mostly goes after every other: it joins the last block, or
// starts a new one when that is full, so nothing is searched or counted again.
void TCandidateOrder::AddLast(int32_t position, const TPartSlots& parts, const PartsAt& partsAt) {
    if (blocks_.back().Positions.size() >= blockSize_) {
        if (!counting_) {
            StartCounting(partsAt);
        }
        blocks_.emplace_back();
    }
    cBlock& block = blocks_.back();
    block.Positions.push_back(position);
    ++size_;
    if (counting_) {
        Count(block.Holding, parts, true);
        Count(total_, parts, true);
    }
}

void TCandidateOrder::Remove(int32_t position, const TPartSlots& parts) {
    if (blocks_.empty()) { // listed alone
        size_ = 0;
        only_ = -1;
        return;
    }
    const size_t at = BlockOf(position);
    cBlock& block = blocks_[at];
    block.Positions.erase(
        std::lower_bound(block.Positions.begin(), block.Positions.end(), position));
    --size_;
    if (counting_) {
        Count(block.Holding, parts, false);
        Count(total_, parts, false);
    }
    if (block.Positions.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (block.Positions.size() < blockSize_ / 4) {
        // Blocks emptied by completions would otherwise pile up and make a
        // search walk many of them.
        if (at + 1 < blocks_.size()) {
            MergeWithNext(at);
        } else if (at > 0) {
            MergeWithNext(at - 1);
        }
    }
    NoteOnly();
}

// Joins a block and the one after it when both fit into one block.
void TCandidateOrder::MergeWithNext(size_t at) {
    cBlock& lower = blocks_[at];
    cBlock& upper = blocks_[at + 1];
    if (lower.Positions.size() + upper.Positions.size() > blockSize_) {
        return;
    }
    lower.Positions.insert(lower.Positions.end(), upper.Positions.begin(), upper.Positions.end());
    if (lower.Holding.size() < upper.Holding.size()) {
        lower.Holding.swap(upper.Holding);
    }
    for (const auto& [partNo, holders] : upper.Holding) {
        lower.Holding[partNo] += holders;
    }
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

void TCandidateOrder::CountPart(int32_t position, int32_t partNo) {
    if (counting_) {
        ++blocks_[BlockOf(position)].Holding[partNo];
        ++total_[partNo];
    }
}

void TCandidateOrder::StartCounting(const PartsAt& partsAt) {
    counting_ = true;
    for (cBlock& block : blocks_) {
        for (int32_t position : block.Positions) {
            Count(block.Holding, partsAt(position), true);
            Count(total_, partsAt(position), true);
        }
    }
}

// Halves a full block; each half counts its own candidates again.
void TCandidateOrder::Split(size_t at, const PartsAt& partsAt) {
    cBlock upper;
    std::vector<int32_t>& lower = blocks_[at].Positions;
    const auto middle = lower.begin() + static_cast<std::ptrdiff_t>(lower.size() / 2);
    upper.Positions.assign(middle, lower.end());
    lower.erase(middle, lower.end());
    for (int32_t position : upper.Positions) {
        Count(upper.Holding, partsAt(position), true);
        Count(blocks_[at].Holding, partsAt(position), false);
    }
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(upper));
}
