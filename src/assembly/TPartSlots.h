#pragma once

#include "assembly/cExpectedPart.h"

#include <cstdint>
#include <span>
#include <vector>

// The filled parts of one candidate file. A subject may announce any count up
// to 2^31 - 1, so slots are not reserved up front: they are kept sorted by
// part number while few of the announced parts have been seen, and switch to
// a table indexed by part number once that table would be at most four times
// the size. Memory therefore follows the posts actually seen. A file of at
// most kSmallTable parts gets its table at its second part: a table that
// small costs less than the sorted blocks it would grow through first.
//
// A candidate holding one part keeps it inline, without an allocation: a
// flood of reposts of one part opens a candidate for every post, and most
// candidates of an ordinary fetch start that way too.
class TPartSlots {
  public:
    explicit TPartSlots(int32_t partCount = 0) : partCount_(partCount) {}
    TPartSlots(const TPartSlots& other);
    TPartSlots(TPartSlots&& other) noexcept;
    TPartSlots& operator=(const TPartSlots& other);
    TPartSlots& operator=(TPartSlots&& other) noexcept;
    ~TPartSlots();

    int32_t PartCount() const { return partCount_; }
    int32_t Filled() const { return filled_; }
    bool IsComplete() const { return filled_ == partCount_; }

    bool IsFilled(int32_t partNo) const;
    // partNo must be in 1..PartCount() and not filled yet.
    void Fill(int32_t partNo, int32_t size, uint32_t postIndex);

    // Calls visit(partNo) for every filled part.
    template <class Visit> void ForEachFilled(Visit visit) const {
        const cExpectedPart* inUse = Slots();
        for (uint32_t i = 0; i < Used(); ++i) {
            if (inUse[i].PartNo != 0) {
                visit(inUse[i].PartNo);
            }
        }
    }

    // Only meaningful once complete: every part in part order. The sum of
    // the parts' byte counts, a count below 0 (from an old cache) as 0; it
    // cannot overflow (2^31 parts of under 2^31 bytes).
    uint64_t TotalSize() const;
    std::span<const cExpectedPart> InPartOrder() const { return {Slots(), Used()}; }
    std::vector<uint32_t> PostIndices() const;

  private:
    // The largest part count whose table is made at the second part
    // (1.5 KB at most).
    static constexpr int32_t kSmallTable = 128;
    // The slots in use: the filled ones in part order while sparse, one per
    // part number (0 where empty) once dense.
    uint32_t Used() const { return static_cast<uint32_t>(dense_ ? partCount_ : filled_); }
    const cExpectedPart* Slots() const { return capacity_ == 0 ? &inline_ : heap_; }
    cExpectedPart* Slots() { return capacity_ == 0 ? &inline_ : heap_; }
    void MoveTo(uint32_t capacity, bool dense);
    void TakeFrom(TPartSlots& other);
    void Release();

    int32_t partCount_ = 0;
    int32_t filled_ = 0;
    uint32_t capacity_ = 0; // 0: the one slot inline_
    bool dense_ = false;
    union {
        cExpectedPart inline_{};
        cExpectedPart* heap_;
    };
};
