#pragma once

#include "util/DateTime.h"

#include <cstdint>
#include <string_view>

// Reading the date text of an overview line, e.g.
//   "Mon, 14 Dec 2026 10:20:30 -0500 (EST)"
//   "14 Dec 2026 10:20:30 +0000"          (no day name)
//   "Tue, 15 Dec 2026 05:08:44 -0000 (UTC)"
// into a local date-time. The wall-clock time is moved from the text's
// numeric zone to the local zone as it is now (not as it was at that date);
// zone names ("GMT", "EST", "UT") count as offset 0. Anything unreadable
// gives 0: fewer than five tokens, a time not in "hh:mm:ss" form, a full
// month name, an impossible date.
TDateTime UnixDateStrToDateTime(std::string_view text);

// The same with the local zone bias given (see GetLocalZoneBias), so that a
// caller converting many dates asks the system once.
TDateTime UnixDateStrToDateTime(std::string_view text, int32_t localBiasMinutes);

// The local zone's offset in minutes now, such that UTC = local time + bias
// (one hour east of UTC is -60); 0 when the system cannot tell whether
// standard or daylight time is in force.
int32_t GetLocalZoneBias();
