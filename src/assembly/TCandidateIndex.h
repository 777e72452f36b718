#pragma once

#include "assembly/TCandidateOrder.h"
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
    static size_t HashOf(std::string_view templ, int32_t partCount);

    size_t Size() const { return size_; }
    // The entry of templ and partCount (hash = HashOf of them), or null.
    cCandidateEntry* Find(std::string_view templ, int32_t partCount, size_t hash) const;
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
    size_t Home(size_t hash) const;
    void Grow();
    void Place(const cSlot& slot);

    std::vector<cSlot> slots_; // a power of two long, at most half full
    size_t size_ = 0;
    std::deque<cCandidateEntry> entries_; // a deque keeps their addresses
    std::vector<cCandidateEntry*> unused_;
};
