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
    void push_back(std::string_view id);
    std::vector<std::string> ToVector() const;
    // The memory the ids take beyond the object itself.
    size_t HeapBytes() const;

    bool operator==(const TPartIds& other) const;

  private:
    // The block holds partsCapacity_ offsets, then bytesCapacity_ bytes of text.
    uint32_t* Ends() const { return block_.get(); }
    char* Text() const { return reinterpret_cast<char*>(block_.get() + partsCapacity_); }
    void Reallocate(uint32_t parts, uint32_t bytes);

    std::unique_ptr<uint32_t[]> block_;
    uint32_t size_ = 0;
    uint32_t bytes_ = 0; // text in use
    uint32_t partsCapacity_ = 0;
    uint32_t bytesCapacity_ = 0;
};
