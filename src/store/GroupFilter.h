#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The positions of the names that hold text, compared byte for byte with
// case significant, in list order; every position when text is empty.
// "bin" over {"alt.binaries.x", "alt.Binaries.y", "comp.lang"} gives {0}.
// Positions rather than copies: a list of 150,000 names is filtered while
// the user types, and a view shows the matches straight from the list.
std::vector<uint32_t> FilterGroups(const std::vector<std::string>& groups, std::string_view text);

// Whether name can be a newsgroup's name as typed by a user: not empty, and
// no white space or control characters ("my group", "alt.x\t" cannot be).
// Other bytes are the server's business.
bool IsPlainGroupName(std::string_view name);
