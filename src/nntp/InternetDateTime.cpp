#include "nntp/InternetDateTime.h"

#include "nntp/NntpUtils.h"

#include <ctime>
#include <string>

namespace {

// Characters from 1-based position "from", at most "count" of them.
std::string_view Mid(std::string_view text, size_t from, size_t count) {
    if (from - 1 >= text.size())
        return {};
    return text.substr(from - 1, count);
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "Dec", "DEC" and "dec" give 12; "December" and unknown tokens give 0.
int MonthNumber(std::string_view token) {
    static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        std::string_view m = kMonths[i];
        if (Lower(token[0]) == m[0] && Lower(token[1]) == m[1] && Lower(token[2]) == m[2])
            return i + 1;
    }
    return 0;
}

// The local zone as an offset in days, read from its bias the way a
// "+hhmm" zone text is read (see ZoneOffset): -60 gives +1 hour, 300 gives
// -5 hours, and hours past 23 give no offset. Plain arithmetic, as it runs
// for every date of an overview.
double LocalZoneOffset(int32_t bias) {
    if (bias == 0)
        return 0;
    const int32_t magnitude = bias < 0 ? -bias : bias;
    const int32_t hours = magnitude / 60 % 100;
    if (hours >= 24)
        return 0;
    const double offset = hours / 24.0 + magnitude % 60 / 1440.0;
    return bias < 0 ? offset : -offset;
}

std::optional<int32_t> Digits(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return TextToInt(text);
}

// "+0130" gives 1.5 hours in days, "-0500" -5 hours; zone names, "+01",
// "+2400" and "+0060" give 0.
double ZoneOffset(std::string_view zone) {
    zone = TrimBlanksAndControls(zone.substr(0, 5));
    if (zone.empty() || (zone.front() != '+' && zone.front() != '-'))
        return 0;
    auto hours = Digits(Mid(zone, 2, 2));
    auto minutes = Digits(Mid(zone, 4, 2));
    if (!hours || !minutes || *hours >= 24 || *minutes >= 60)
        return 0;
    const double offset = *hours / 24.0 + *minutes / 1440.0;
    return zone.front() == '-' ? -offset : offset;
}

int CurrentCentury() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) / 100 * 100;
}

} // namespace

int32_t GetLocalZoneBias() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local) || local.tm_isdst < 0)
        return 0;
    return static_cast<int32_t>(-local.tm_gmtoff / 60);
}

TDateTime UnixDateStrToDateTime(std::string_view text) {
    return UnixDateStrToDateTime(text, GetLocalZoneBias());
}

TDateTime UnixDateStrToDateTime(std::string_view text, int32_t localBiasMinutes) {
    if (size_t comma = text.find(','); comma != std::string_view::npos)
        text.remove_prefix(comma + 1);
    if (size_t paren = text.find('('); paren != std::string_view::npos)
        text = text.substr(0, paren);
    text = TrimBlanksAndControls(text);

    // Tokens are separated by spaces only; runs of spaces count as one.
    std::string_view tokens[5];
    size_t found = 0;
    while (found < 5 && !text.empty()) {
        size_t space = text.find(' ');
        std::string_view token = text.substr(0, space);
        if (!token.empty())
            tokens[found++] = token;
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    if (found < 5)
        return 0;

    auto day = TextToInt(tokens[0]);
    const int month = MonthNumber(tokens[1]);
    auto yearValue = TextToInt(tokens[2]);
    auto hour = TextToInt(Mid(tokens[3], 1, 2));
    auto minute = TextToInt(Mid(tokens[3], 4, 2));
    auto second = TextToInt(Mid(tokens[3], 7, 2));
    if (!day || !yearValue || !hour || !minute || !second)
        return 0;
    // The year is kept as an unsigned 16-bit number; two digits mean this
    // century ("99" read in 2026 is 2099).
    int year = static_cast<uint16_t>(*yearValue);
    if (year < 100)
        year += CurrentCentury();

    TDateTime value = 0;
    if (!TryEncodeDateTime(year, month, *day, *hour, *minute, *second, value))
        return 0;
    const double zone = ZoneOffset(tokens[4]) - LocalZoneOffset(localBiasMinutes);
    return value - zone;
}
