/*
 * Holds the parts seen of one candidate file in one of three forms: a single inline slot, a heap
 * block sorted by part number, or a heap table with part n at index n - 1. Fill moves the file
 * from form to form through MoveTo, while the lookups and sums read the current one through Slots
 * and Used. Capacity 0 marks the inline form, so it decides which union member may be read and
 * whether there is a block to free.
 */
#include "assembly/TPartSlots.h"

#include <algorithm>
#include <memory>

namespace {

bool ByPartNo(const cExpectedPart& slot, int32_t partNo) {
    return slot.PartNo < partNo;
}

} // namespace

TPartSlots::TPartSlots(const TPartSlots& other)
    : partCount_(other.partCount_), filled_(other.filled_), capacity_(other.capacity_),
      dense_(other.dense_) {
    if (capacity_ == 0) {
        inline_ = other.inline_;
    } else {
        // The copy gets the full capacity, not just the used slots, because Fill relies on
        // capacity_ to know when to grow.
        heap_ = new cExpectedPart[capacity_];
        std::copy_n(other.heap_, other.Used(), heap_);
    }
}

TPartSlots::TPartSlots(TPartSlots&& other) noexcept {
    TakeFrom(other);
}

TPartSlots& TPartSlots::operator=(const TPartSlots& other) {
    // The copy is built before anything is released, so a failed allocation leaves this object
    // unchanged.
    if (this != &other) {
        *this = TPartSlots(other);
    }
    return *this;
}

TPartSlots& TPartSlots::operator=(TPartSlots&& other) noexcept {
    if (this != &other) {
        Release();
        TakeFrom(other);
    }
    return *this;
}

// Takes other's slots (its allocation, if any); other is left empty.
void TPartSlots::TakeFrom(TPartSlots& other) {
    partCount_ = other.partCount_;
    filled_ = other.filled_;
    capacity_ = other.capacity_;
    dense_ = other.dense_;
    if (capacity_ == 0) {
        inline_ = other.inline_;
    } else {
        heap_ = other.heap_;
    }
    other.filled_ = 0;
    // Capacity 0 keeps other's destructor from freeing the block just taken.
    other.capacity_ = 0;
    other.dense_ = false;
    other.inline_ = {};
}

TPartSlots::~TPartSlots() {
    Release();
}

void TPartSlots::Release() {
    if (capacity_ != 0) {
        delete[] heap_;
        capacity_ = 0;
        inline_ = {};
    }
}

bool TPartSlots::IsFilled(int32_t partNo) const {
    const cExpectedPart* slots = Slots();
    if (dense_) {
        return slots[partNo - 1].PartNo != 0;
    }
    // Parts mostly arrive in order: the last slot answers most questions.
    if (filled_ == 0 || slots[filled_ - 1].PartNo < partNo) {
        return false;
    }
    const cExpectedPart* end = slots + filled_;
    const cExpectedPart* it = std::lower_bound(slots, end, partNo, ByPartNo);
    return it != end && it->PartNo == partNo;
}

void TPartSlots::Fill(int32_t partNo, int32_t size, uint32_t postIndex) {
    const cExpectedPart slot{partNo, size, postIndex};
    if (dense_) {
        heap_[partNo - 1] = slot;
        ++filled_;
        return;
    }
    if (filled_ == 1 && partCount_ <= kSmallTable) {
        MoveTo(static_cast<uint32_t>(partCount_), true);
        heap_[partNo - 1] = slot;
        ++filled_;
        return;
    }
    const uint32_t used = Used();
    // The inline slot counts as capacity 1, so sparse blocks grow 2, 4, 8 and so on; the first
    // part needs no block.
    if (used == std::max<uint32_t>(capacity_, 1) && filled_ > 0) {
        MoveTo(std::max<uint32_t>(capacity_, 1) * 2, false);
    }
    cExpectedPart* slots = Slots();
    cExpectedPart* end = slots + used;
    cExpectedPart* at = (used == 0 || slots[used - 1].PartNo < partNo)
                            ? end
                            : std::lower_bound(slots, end, partNo, ByPartNo);
    // Later parts shift up one slot to keep the order; the growth above made the room.
    std::move_backward(at, end, end + 1);
    *at = slot;
    ++filled_;
    // One part stays inline even where a table would be small.
    if (filled_ > 1 && static_cast<int64_t>(filled_) * 4 >= partCount_) {
        // With 1000 parts announced, the 250th part seen brings the table, as 250 * 4 reaches
        // 1000.
        MoveTo(static_cast<uint32_t>(partCount_), true);
    }
}

// Moves the slots to a new allocation of capacity slots, as a table indexed
// by part number when dense.
void TPartSlots::MoveTo(uint32_t capacity, bool dense) {
    // The new slots start with part number 0, so gaps in a table read as empty.
    auto moved = std::make_unique<cExpectedPart[]>(capacity);
    const cExpectedPart* slots = Slots();
    for (uint32_t i = 0; i < Used(); ++i) {
        moved[dense ? static_cast<uint32_t>(slots[i].PartNo) - 1 : i] = slots[i];
    }
    // Used and Slots depend on the old form, so the fields change only after the copying.
    Release();
    heap_ = moved.release();
    capacity_ = capacity;
    dense_ = dense;
}

uint64_t TPartSlots::TotalSize() const {
    uint64_t total = 0;
    const cExpectedPart* slots = Slots();
    for (uint32_t i = 0; i < Used(); ++i) {
        total += static_cast<uint64_t>(std::max(slots[i].Size, 0));
    }
    return total;
}

std::vector<uint32_t> TPartSlots::PostIndices() const {
    // Sparse slots are sorted, dense ones indexed: both are in part order.
    std::vector<uint32_t> indices;
    indices.reserve(Used());
    for (const cExpectedPart& slot : InPartOrder()) {
        indices.push_back(slot.PostIndex);
    }
    return indices;
}
