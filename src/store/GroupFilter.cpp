/*
 * Finds the positions of the group names that hold a typed text, and judges whether a typed name
 * could be a group's.
 */
#include "store/GroupFilter.h"

#include <algorithm>
#include <functional>
#include <numeric>

std::vector<uint32_t> FilterGroups(const std::vector<std::string>& groups, std::string_view text) {
    std::vector<uint32_t> matches;
    if (text.empty()) {
        matches.resize(groups.size());
        std::iota(matches.begin(), matches.end(), 0U);
        return matches;
    }
    // One searcher for the whole list: its tables are built once.
    const std::boyer_moore_horspool_searcher searcher(text.begin(), text.end());
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::string& name = groups[i];
        // A name shorter than the text cannot hold it and is passed over without a search.
        if (name.size() >= text.size() &&
            std::search(name.begin(), name.end(), searcher) != name.end())
            matches.push_back(static_cast<uint32_t>(i));
    }
    return matches;
}

bool IsPlainGroupName(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7f;
    });
}
