#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// cache SERVER GROUP: what the group's header cache holds, one "key: value"
// line each on stdout:
//   posts: 1234
//   range: 1-1250
//   size on disk: 98765 bytes
//   newest: 2026-12-15T17:02:11
// (range and newest "none" while empty). With clear (--clear) the cache is
// emptied instead and nothing is printed. A group that is not subscribed
// has no cache: that is a failure.
int RunCache(const cCliContext& context, const std::vector<std::string>& operands, bool clear);
