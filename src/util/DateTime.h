#pragma once

#include <cstdint>
#include <string>

// Dates travel through the system as a count of days since 30 December 1899
// 00:00 local time, the fraction being the time of day (0.5 is noon).
// 0 stands for a date that could not be read.
using TDateTime = double;

// Builds the value from calendar fields; returns false (and leaves out
// untouched) when a field is out of range (month 0, 31 February, hour 24...).
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       TDateTime& out);

// The user's locale's short date, then one space and the long time; the time
// is left out when its hours, minutes and seconds are all zero.
std::string DateTimeToDisplayText(TDateTime value);

// ISO 8601 local time without zone, e.g. "2026-12-14T10:20:30"; empty for 0.
std::string DateTimeToIsoText(TDateTime value);

// The current local time as a TDateTime.
TDateTime NowAsDateTime();

// A moment given in milliseconds since 1970-01-01 UTC (a file's time) as
// local time.
TDateTime EpochMSecsToDateTime(int64_t msecsSinceEpoch);

// The local time value as seconds since 1970-01-01 UTC; 0 for 0 and for
// values that name no date.
int64_t DateTimeToEpochSeconds(TDateTime value);
