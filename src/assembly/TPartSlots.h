#pragma once

#include "assembly/cExpectedPart.h"

#include <cstdint>
#include <vector>

// The filled parts of one candidate file. A subject may announce any count up
// to 2^31 - 1, so slots are not reserved up front: they are kept sorted by
// part number while few of the announced parts have been seen, and switch to
// a table indexed by part number once that table would be at most four times
// the size. Memory therefore follows the posts actually seen.
class TPartSlots {
  public:
    explicit TPartSlots(int32_t partCount = 0) : partCount_(partCount) {}

    int32_t PartCount() const { return partCount_; }
    int32_t Filled() const { return filled_; }
    bool IsComplete() const { return filled_ == partCount_; }

    bool IsFilled(int32_t partNo) const;
    // partNo must be in 1..PartCount() and not filled yet.
    void Fill(int32_t partNo, int32_t size, int64_t articleNo);

    // Calls visit(partNo) for every filled part.
    template <class Visit> void ForEachFilled(Visit visit) const {
        for (const cExpectedPart& slot : slots_) {
            if (slot.PartNo != 0) {
                visit(slot.PartNo);
            }
        }
    }

    // Only meaningful once complete: every part in part order.
    int64_t TotalSize() const;
    std::vector<int64_t> ArticleNumbers() const;

  private:
    void MakeDense();

    int32_t partCount_ = 0;
    int32_t filled_ = 0;
    bool dense_ = false;
    std::vector<cExpectedPart> slots_;
};
