#include "assembly/TPartSlots.h"

#include <algorithm>

namespace {

bool ByPartNo(const cExpectedPart& slot, int32_t partNo) {
    return slot.PartNo < partNo;
}

} // namespace

bool TPartSlots::IsFilled(int32_t partNo) const {
    if (dense_) {
        return slots_[static_cast<size_t>(partNo) - 1].PartNo != 0;
    }
    // Parts mostly arrive in order: the last slot answers most questions.
    if (slots_.empty() || slots_.back().PartNo < partNo) {
        return false;
    }
    auto it = std::lower_bound(slots_.begin(), slots_.end(), partNo, ByPartNo);
    return it != slots_.end() && it->PartNo == partNo;
}

void TPartSlots::Fill(int32_t partNo, int32_t size, int64_t articleNo) {
    const cExpectedPart slot{partNo, size, articleNo};
    ++filled_;
    if (dense_) {
        slots_[static_cast<size_t>(partNo) - 1] = slot;
        return;
    }
    if (slots_.empty() || slots_.back().PartNo < partNo) {
        slots_.push_back(slot);
    } else {
        slots_.insert(std::lower_bound(slots_.begin(), slots_.end(), partNo, ByPartNo), slot);
    }
    if (static_cast<int64_t>(filled_) * 4 >= partCount_) {
        MakeDense();
    }
}

void TPartSlots::MakeDense() {
    std::vector<cExpectedPart> table(static_cast<size_t>(partCount_));
    for (const cExpectedPart& slot : slots_) {
        table[static_cast<size_t>(slot.PartNo) - 1] = slot;
    }
    slots_ = std::move(table);
    dense_ = true;
}

int64_t TPartSlots::TotalSize() const {
    int64_t total = 0;
    for (const cExpectedPart& slot : slots_) {
        total += slot.Size;
    }
    return total;
}

std::vector<int64_t> TPartSlots::ArticleNumbers() const {
    // Sparse slots are sorted, dense ones indexed: both are in part order.
    std::vector<int64_t> numbers;
    numbers.reserve(slots_.size());
    for (const cExpectedPart& slot : slots_) {
        numbers.push_back(slot.ArticleNo);
    }
    return numbers;
}
