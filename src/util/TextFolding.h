#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Subjects and authors arrive as bytes: mostly UTF-8, Latin-1 from older
// posters. Every place that orders or searches them ignores letter case in
// one way, defined here, so the main list, the search window and the
// companion always agree.
//
// Folding: ASCII letters become lower case in every locale, so "IMG.JPG"
// meets "img.jpg" under a Turkish locale too. A text with other bytes is
// read as UTF-8 (as Latin-1 when it is not valid UTF-8) and lower-cased by
// the user's locale; the folded text is UTF-8.
//   "Holiday.JPG"        -> "holiday.jpg"
//   "ÉTÉ 2026.jpg"       -> "été 2026.jpg"
//   "J\xD6RG" (Latin-1)  -> "jörg" (UTF-8)

// Appends the folded text to out.
void AppendFoldedText(std::string_view text, std::string& out);
std::string FoldedText(std::string_view text);

// The order of two texts ignoring letter case: their folded forms compared
// byte by byte, which is code point order. Negative when a comes first.
int CompareTextIgnoringCase(std::string_view a, std::string_view b);

// Sorts items by their texts ignoring letter case, as CompareTextIgnoringCase
// orders them. Each text is folded once into one buffer, and the first eight
// folded bytes form a number that settles most comparisons without touching
// the text: a few hundred thousand rows sort in a blink.
class TFoldedTextOrder {
  public:
    void Reserve(size_t items, size_t textBytes);
    void Add(std::string_view text, uint32_t item);
    // For a caller that has folded the text already.
    void AddFolded(std::string_view folded, uint32_t item);
    size_t Size() const { return keys_.size(); }

    // The items in ascending or descending order; items whose texts fold
    // alike keep the order they were added in.
    std::vector<uint32_t> Sorted(bool ascending) const;

  private:
    struct cKey {
        uint64_t Prefix; // the first eight folded bytes, big-endian
        uint32_t Offset; // of the folded text in buffer_
        uint32_t Length;
        uint32_t Item;
    };
    void AddKey(size_t offset, uint32_t item);

    std::string buffer_;
    std::vector<cKey> keys_;
};
