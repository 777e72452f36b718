#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What one assembly of a header cache found, as the assembly records it:
// the posts walked (from article Low up, the post at index First of the
// cache the first, while the cache held High and Posts of them from there)
// and each row's parts by post index, counted from the first post walked,
// part 1 first. Rows are listed in the order the assembly completed them.
// The cache keeps it (StoredAssemblyFile) so the next open of the group
// makes the same rows without walking every post.
struct cStoredAssembly {
    int64_t Low = 0;
    int64_t High = 0;
    uint64_t First = 0;
    uint64_t Posts = 0;
    // One per row: the post that started it (its author is the row's).
    std::vector<uint32_t> FirstPosts;
    // One per row, and one more: where its parts start in Parts and Sizes.
    std::vector<uint64_t> PartStarts{0};
    std::vector<uint32_t> Parts;
    std::vector<int32_t> Sizes; // each part's overview byte count

    size_t Rows() const { return FirstPosts.size(); }
    void Clear() { *this = cStoredAssembly(); }
};
