/*
 * Searches a group's complete binaries from the command line. RunSearch turns each operand after
 * server and group into one field of a cSearchCriteria, fetches the rows and prints those the
 * matcher accepts. The helpers parse strictly: a value must be used up to its last character, or
 * the operand is refused.
 */
#include "CliSearchCommand.h"

#include "CliArguments.h"
#include "CliFetchCommand.h"
#include "assembly/TSearchMatcher.h"

#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

// "1234" as a whole, no sign, no blanks.
template <typename T> bool ParseCount(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    // from_chars takes a leading minus for signed types, so that is refused separately. "12x"
    // fails because parsing stops before the end, and a number too large for T fails through
    // status.
    return !text.empty() && text.front() != '-' && status == std::errc() && stop == end;
}

// "2100MB", "64KB", "1000".
bool ParseSize(std::string_view text, int64_t& bytes) {
    int64_t multiplier = 1;
    if (text.ends_with("KB")) {
        multiplier = 1024;
        text.remove_suffix(2);
    } else if (text.ends_with("MB")) {
        multiplier = 1048576;
        text.remove_suffix(2);
    }
    int64_t count = 0;
    // Dividing the maximum avoids an overflow in the multiplication: "2100MB" gives 2202009600,
    // while with MB any count above 8796093022207 is refused.
    if (!ParseCount(text, count) || count > std::numeric_limits<int64_t>::max() / multiplier) {
        return false;
    }
    bytes = count * multiplier;
    return true;
}

// "2026-12-15" or "2026-12-15T09:30:00".
bool ParseDate(std::string_view text, TDateTime& value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    const std::string copy(text);
    // The extra %c catches text after the seconds by raising the field count to 7.
    const int fields = std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day,
                                   &hour, &minute, &second, &tail);
    // The length check refuses what the field count lets through: "2026-12-15T" also yields 3
    // fields but has 11 characters.
    const bool dateOnly = fields == 3 && text.size() == 10;
    const bool dateAndTime = fields == 6 && text.size() == 19;
    return (dateOnly || dateAndTime) &&
           TryEncodeDateTime(year, month, day, hour, minute, second, value);
}

// Splits "size>=12KB" into the comparison and "12KB" when text starts with
// name followed by ">=" or "<=".
bool TakeComparison(std::string_view text, std::string_view name,
                    cSearchCriteria::TComparison& comparison, std::string_view& rest) {
    // The two extra characters are the operator's; the value after it may be empty here, and the
    // value parsers refuse that.
    if (!text.starts_with(name) || text.size() < name.size() + 2) {
        return false;
    }
    const std::string_view op = text.substr(name.size(), 2);
    if (op != ">=" && op != "<=") {
        return false;
    }
    comparison = op == ">=" ? cSearchCriteria::AtLeast : cSearchCriteria::AtMost;
    rest = text.substr(name.size() + 2);
    return true;
}

} // namespace

// Each kind has a single slot, so a later criterion of the same kind replaces the earlier one.
bool ParseSearchCriterion(const std::string& text, cSearchCriteria& criteria, std::string& error) {
    const std::string_view view(text);
    std::string_view rest;
    // "subject:" has 8 characters; the prefix alone, with no text behind it, is no criterion.
    if (view.starts_with("subject:") && view.size() > 8) {
        criteria.SubjectChecked = true;
        criteria.SubjectText = text.substr(8);
        return true;
    }
    if (view.starts_with("author:") && view.size() > 7) {
        criteria.AuthorChecked = true;
        criteria.AuthorText = text.substr(7);
        return true;
    }
    // The Checked flag is set only once both the comparison and the value have parsed.
    if (TakeComparison(view, "size", criteria.SizeComparison, rest) &&
        ParseSize(rest, criteria.SizeLimit)) {
        criteria.SizeChecked = true;
        return true;
    }
    if (TakeComparison(view, "date", criteria.DateComparison, rest) &&
        ParseDate(rest, criteria.DateLimit)) {
        criteria.DateChecked = true;
        return true;
    }
    if (TakeComparison(view, "parts", criteria.PartsComparison, rest) &&
        ParseCount(rest, criteria.PartsLimit)) {
        criteria.PartsChecked = true;
        return true;
    }
    error = "'" + text +
            "' is no criterion (subject:TEXT, author:TEXT, size>=N[KB|MB], "
            "date>=YYYY-MM-DD[THH:MM:SS], parts>=N; <= as well)";
    return false;
}

int RunSearch(const cCliContext& context, const std::vector<std::string>& operands) {
    cSearchCriteria criteria;
    // All criteria are parsed before the fetch, so a mistyped one ends in a usage error without
    // contacting the server.
    for (size_t i = 2; i < operands.size(); ++i) {
        std::string error;
        if (!ParseSearchCriterion(operands[i], criteria, error)) {
            return ReportUsageError(error);
        }
    }
    std::vector<cBinaryRow> rows;
    if (!FetchBinaries(context, operands[0], operands[1], rows)) {
        return kExitFailure;
    }
    // The rows come in the main list's order, which is the results' order.
    TSearchMatcher matcher(criteria);
    for (const cBinaryRow& row : rows) {
        if (matcher.Matches(row)) {
            const std::string line = BinaryRowLine(row);
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
    return std::fflush(stdout) == 0 ? kExitSuccess
                                    : ReportFailure(context, "Unable to write to stdout");
}
