#include "assembly/TCandidateIndex.h"

#include <functional>

namespace {
constexpr size_t kFirstSlots = 64;
constexpr size_t kFibonacci = 0x9e3779b97f4a7c15ULL;
} // namespace

size_t TCandidateIndex::HashOf(std::string_view templ, int32_t partCount) {
    const size_t h = std::hash<std::string_view>{}(templ);
    return h ^ (static_cast<size_t>(static_cast<uint32_t>(partCount)) * kFibonacci);
}

// The slot a hash is looked for first. The table's length is a power of
// two; the multiplication spreads any hash over the bits the mask keeps.
size_t TCandidateIndex::Home(size_t hash) const {
    return (hash * kFibonacci >> 20) & (slots_.size() - 1);
}

cCandidateEntry* TCandidateIndex::Find(std::string_view templ, int32_t partCount,
                                       size_t hash) const {
    if (slots_.empty()) {
        return nullptr;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t i = Home(hash);; i = (i + 1) & mask) {
        const cSlot& slot = slots_[i];
        if (slot.Entry == nullptr) {
            return nullptr;
        }
        if (slot.Hash == hash && slot.Entry->Key.PartCount == partCount &&
            slot.Entry->Key.Template == templ) {
            return slot.Entry;
        }
    }
}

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
