#pragma once

#include "util/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

// "1,234,567 posts cached, newest 2 hours old": what the status bar says
// about a group's header cache. "No posts cached" when empty; the age is
// left out when the newest date is unknown (0).
std::string CacheSummaryText(size_t count, TDateTime newest, TDateTime now);

// 1234567 -> "1,234,567".
std::string GroupedNumber(uint64_t value);
