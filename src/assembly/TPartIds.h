#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The message-ids of a binary's parts, "<...>" each, part 1 first; an empty
// one where no usable id is known. They are kept back to back in one text
// rather than as a string each: a list of 100,000 binaries holds millions
// of them, and one allocation per row costs far less than one per part.
class TPartIds {
  public:
    TPartIds() = default;
    TPartIds(std::initializer_list<std::string_view> ids);
    explicit TPartIds(const std::vector<std::string>& ids);

    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](size_t part) const;
    void reserve(size_t parts, size_t bytes);
    void push_back(std::string_view id);
    std::vector<std::string> ToVector() const;
    // The memory the ids take beyond the object itself.
    size_t HeapBytes() const;

    bool operator==(const TPartIds&) const = default;

  private:
    std::string text_;
    std::vector<uint32_t> ends_; // where each id ends in text_
};
