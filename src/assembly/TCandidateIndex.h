#pragma once

#include "assembly/TCandidateOrder.h"
#include "assembly/TemplateKeyHash.h"
#include "assembly/cTopThread.h"
#include "store/THeaderCache.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

// The open candidates filed under one template and part count.
struct cCandidateEntry {
    cTemplateKey Key;
    TCandidateOrder Order; // in candidate array order
    // The header cache's number of the template, when it gives one.
    uint32_t TemplateId = cCachedPostFacts::kNoTemplateId;
    size_t Hash = 0; // HashOf(Key)
};

// The assembler's index from (template, part count) to its entry. Every
// part of every post looks here, so it is an open-addressing table of
// (hash, entry) pairs: a lookup reads one small slot array and, only when
// the hashes agree, the entry itself. Entries keep their address while
// listed (candidates point at theirs) and are reused once removed, so a
// fetch of many small files does not allocate an entry per file.
class TCandidateIndex {
  public:
    static size_t HashOf(std::string_view templ, int32_t partCount) {
        return TemplateKeyHash(templ, partCount);
    }

    size_t Size() const { return size_; }
    // The entry of templ and partCount (hash = HashOf of them), or null.
    // Every part of every post looks here: kept in the header so that it
    // is compiled into the caller.
    cCandidateEntry* Find(std::string_view templ, int32_t partCount, size_t hash) const {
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
    // A new, empty entry; templ and partCount must not be listed.
    cCandidateEntry* Add(std::string_view templ, int32_t partCount, size_t hash);
    // entry leaves the index; its storage may be handed out again by Add.
    void Remove(cCandidateEntry* entry);
    void Clear();

  private:
    struct cSlot {
        size_t Hash = 0;
        cCandidateEntry* Entry = nullptr; // null: empty
    };
    // The slot a hash is looked for first. The table's length is a power
    // of two; the multiplication spreads any hash over the bits the mask keeps.
    size_t Home(size_t hash) const { return (hash * kSpread >> 20) & (slots_.size() - 1); }
    static constexpr size_t kSpread = 0x9e3779b97f4a7c15ULL;
    void Grow();
    void Place(const cSlot& slot);

    std::vector<cSlot> slots_; // a power of two long, at most half full
    size_t size_ = 0;
    std::deque<cCandidateEntry> entries_; // a deque keeps their addresses
    std::vector<cCandidateEntry*> unused_;
};
