#pragma once

#include "util/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What one assembly of a header cache found, as the assembly records it:
// the posts walked (from article Low up, the post at index First of the
// cache the first, while the cache held High and Posts of them from there)
// and each row's caption, author (a view into the cache, valid while it is
// unchanged), date and parts by post index, counted from the first post
// walked, part 1 first. Rows are listed in the order the assembly
// completed them, then the files still missing a part, whose missing parts
// are listed as kMissingPart.
// The cache keeps it (StoredAssemblyFile) so the next open of the group
// makes the same rows without walking every post.
struct cStoredAssembly {
    int64_t Low = 0;
    int64_t High = 0;
    uint64_t First = 0;
    uint64_t Posts = 0;
    // A part never seen, in Parts (its size 0).
    static constexpr uint32_t kMissingPart = UINT32_MAX;
    // One per row.
    std::vector<std::string> Captions;
    std::vector<std::string_view> Authors;
    std::vector<TDateTime> Dates;
    // One per row, and one more: where its parts start in Parts and Sizes.
    std::vector<uint64_t> PartStarts{0};
    std::vector<uint32_t> Parts;
    std::vector<int32_t> Sizes; // each part's overview byte count

    size_t Rows() const { return Captions.size(); }
    void Clear() { *this = cStoredAssembly(); }
};
