#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The message-ids of a binary's parts, "<...>" each, part 1 first; an empty
// one where no usable id is known. They are kept back to back in one text
// rather than as a string each, and that text shares one allocation with the
// offsets where the ids end: a list of 100,000 binaries holds millions of
// ids, and one allocation per row costs far less than one per part.
//
// Ids may also be borrowed instead of copied: a header cache that keeps its
// texts unchanged lends them, and each part then costs a pointer and a
// length byte. The lender (any object that keeps the texts where they are)
// is held until the last copy of the ids goes, so the ids stay readable on
// any thread after the cache itself has closed or changed.
class TPartIds {
  public:
    TPartIds() = default;
    TPartIds(std::initializer_list<std::string_view> ids);
    explicit TPartIds(const std::vector<std::string>& ids);
    TPartIds(const TPartIds& other);
    TPartIds(TPartIds&& other) noexcept;
    TPartIds& operator=(const TPartIds& other);
    TPartIds& operator=(TPartIds&& other) noexcept;
    ~TPartIds() = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view operator[](size_t part) const;
    void reserve(size_t parts, size_t bytes);
    void push_back(std::string_view id) {
        // Where room was reserved (the assembly reserves a file's ids at
        // once), the id is written in place without a call.
        if (!lender_ && size_ < partsCapacity_ && id.size() <= bytesCapacity_ - bytes_) {
            char* text = Text() + bytes_;
            for (const char c : id) {
                *text++ = c;
            }
            bytes_ += static_cast<uint32_t>(id.size());
            Ends()[size_++] = bytes_;
            return;
        }
        Append(id);
    }
    std::vector<std::string> ToVector() const;

    // The longest id that can be borrowed; a longer one must be copied.
    static constexpr size_t kLongestBorrowed = UINT8_MAX;
    // Starts over with parts borrowed ids, all empty until SetBorrowed; the
    // ids given must lie in storage that lender keeps unchanged.
    void Borrow(std::shared_ptr<const void> lender, size_t parts);
    // id: at most kLongestBorrowed bytes, kept by the lender given to Borrow.
    void SetBorrowed(size_t part, std::string_view id);
    bool Borrowed() const { return lender_ != nullptr; }
    // The memory the ids take beyond the object itself.
    size_t HeapBytes() const;

    bool operator==(const TPartIds& other) const;

  private:
    // The block holds partsCapacity_ offsets, then bytesCapacity_ bytes of text.
    uint32_t* Ends() const { return block_.get(); }
    char* Text() const { return reinterpret_cast<char*>(block_.get() + partsCapacity_); }
    void Reallocate(uint32_t parts, uint32_t bytes);
    // Borrowed ids: size_ pointers, then size_ length bytes.
    const char** BorrowedAt() const { return reinterpret_cast<const char**>(borrowed_.get()); }
    uint8_t* BorrowedSize() const {
        return reinterpret_cast<uint8_t*>(borrowed_.get() + size_);
    }
    void CopyBorrowed(const TPartIds& other);
    void Own();
    void Append(std::string_view id);

    std::unique_ptr<uint32_t[]> block_;
    uint32_t size_ = 0;
    uint32_t bytes_ = 0; // text in use
    uint32_t partsCapacity_ = 0;
    uint32_t bytesCapacity_ = 0;
    // Set while the ids are borrowed; block_ is then empty.
    std::shared_ptr<const void> lender_;
    std::unique_ptr<uint64_t[]> borrowed_;
};
