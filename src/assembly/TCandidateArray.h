#pragma once

#include "assembly/cTopThread.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// The open candidates of one assembly, by position. They are kept in blocks
// of a fixed size that never move: the array grows without copying, which a
// flood of one subject (a candidate per post) would otherwise pay for twice,
// and its blocks are small enough for the heap to hand back on the next
// assembly, where one block reserved for every post would come fresh from
// the system, page by page, each time.
class TCandidateArray {
  public:
    TCandidateArray() = default;
    TCandidateArray(const TCandidateArray&) = delete;
    TCandidateArray& operator=(const TCandidateArray&) = delete;
    ~TCandidateArray() { Clear(); }

    size_t size() const { return size_; }
    cTopThread& operator[](size_t position) {
        return blocks_[position >> kBlockBits][position & kBlockMask];
    }
    const cTopThread& operator[](size_t position) const {
        return blocks_[position >> kBlockBits][position & kBlockMask];
    }
    cTopThread& back() { return (*this)[size_ - 1]; }

    template <class... Args> cTopThread& emplace_back(Args&&... args) {
        if ((size_ >> kBlockBits) == blocks_.size()) {
            AddBlock();
        }
        cTopThread* at = &(*this)[size_];
        new (at) cTopThread(std::forward<Args>(args)...);
        ++size_;
        return *at;
    }
    void pop_back() {
        back().~cTopThread();
        --size_;
    }
    // Ends every candidate and hands the blocks back.
    void Clear() {
        while (size_ != 0) {
            pop_back();
        }
        for (cTopThread* block : blocks_) {
            ::operator delete(block);
        }
        blocks_ = {};
    }

  private:
    void AddBlock() {
        // Room for the block's address first, so that no block is lost
        // when either allocation fails.
        blocks_.push_back(nullptr);
        try {
            blocks_.back() =
                static_cast<cTopThread*>(::operator new(kBlockSize * sizeof(cTopThread)));
        } catch (...) {
            blocks_.pop_back();
            throw;
        }
    }

    static constexpr unsigned kBlockBits = 10;
    static constexpr size_t kBlockSize = size_t{1} << kBlockBits;
    static constexpr size_t kBlockMask = kBlockSize - 1;
    std::vector<cTopThread*> blocks_;
    size_t size_ = 0;
};
