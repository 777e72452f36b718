/*
 * Builds the status text from a post count and two dates, grouping the count's digits and turning
 * the dates' difference into a single unit.
 */
#include "assembly/CacheSummaryText.h"

#include <algorithm>
#include <cmath>

namespace {

std::string Counted(int64_t count, const char* unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// "less than a minute", "5 minutes", "2 hours", "3 days": whole units,
// rounded down; hours up to two days, so "40 hours" is not "1 day".
std::string AgeText(TDateTime age) {
    // The age is in days, so 0.5 becomes 720 minutes and reads "12 hours". A newest date later
    // than now gives a negative age, which counts as zero.
    const auto minutes = static_cast<int64_t>(std::floor(std::max(0.0, age) * 24 * 60));
    if (minutes < 1) {
        return "less than a minute";
    }
    if (minutes < 60) {
        return Counted(minutes, "minute");
    }
    if (minutes < 48 * 60) {
        return Counted(minutes / 60, "hour");
    }
    return Counted(minutes / (24 * 60), "day");
}

} // namespace

std::string GroupedNumber(uint64_t value) {
    std::string digits = std::to_string(value);
    // Going from the right keeps the remaining positions valid: 1234567 gets commas at 4, then at
    // 1. Stopping at 0 spares 123 a leading comma.
    for (auto at = static_cast<ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<size_t>(at), 1, ',');
    }
    return digits;
}

std::string CacheSummaryText(size_t count, TDateTime newest, TDateTime now) {
    if (count == 0) {
        return "No posts cached";
    }
    std::string text = GroupedNumber(count) + (count == 1 ? " post cached" : " posts cached");
    if (newest != 0) {
        text += ", newest " + AgeText(now - newest) + " old";
    }
    return text;
}
