#include "assembly/TCandidateIndex.h"

namespace {
constexpr size_t kFirstSlots = 64;
} // namespace

cCandidateEntry* TCandidateIndex::Add(std::string_view templ, int32_t partCount, size_t hash) {
    if ((size_ + 1) * 2 > slots_.size()) {
        Grow();
    }
    cCandidateEntry* entry = nullptr;
    if (unused_.empty()) {
        entry = &entries_.emplace_back();
    } else {
        entry = unused_.back();
        unused_.pop_back();
    }
    entry->Key.Template.assign(templ); // a reused entry keeps its text's room
    entry->Key.PartCount = partCount;
    entry->Hash = hash;
    Place({hash, entry});
    ++size_;
    return entry;
}

void TCandidateIndex::Place(const cSlot& slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = Home(slot.Hash);
    while (slots_[i].Entry != nullptr) {
        i = (i + 1) & mask;
    }
    slots_[i] = slot;
}

void TCandidateIndex::Grow() {
    std::vector<cSlot> old(slots_.empty() ? kFirstSlots : slots_.size() * 2);
    old.swap(slots_);
    for (const cSlot& slot : old) {
        if (slot.Entry != nullptr) {
            Place(slot);
        }
    }
}

void TCandidateIndex::Remove(cCandidateEntry* entry) {
    const size_t mask = slots_.size() - 1;
    size_t hole = Home(entry->Hash);
    while (slots_[hole].Entry != entry) {
        hole = (hole + 1) & mask;
    }
    // Entries after the hole that could not sit at their home slot move
    // back into it, so a search never stops at a hole before its entry.
    for (size_t i = (hole + 1) & mask; slots_[i].Entry != nullptr; i = (i + 1) & mask) {
        const size_t home = Home(slots_[i].Hash);
        // Moving is allowed when home does not lie in (hole, i], cyclically.
        const bool homeAfterHole = ((i - home) & mask) < ((i - hole) & mask);
        if (!homeAfterHole) {
            slots_[hole] = slots_[i];
            hole = i;
        }
    }
    slots_[hole] = {};
    --size_;
    entry->Order = TCandidateOrder();
    entry->TemplateId = cCachedPostFacts::kNoTemplateId;
    unused_.push_back(entry);
}

void TCandidateIndex::Clear() {
    slots_ = {};
    size_ = 0;
    entries_.clear();
    unused_ = {};
}
