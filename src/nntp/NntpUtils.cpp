/*
 * Cuts server replies and overview lines into fields and reads their numbers strictly. The integer
 * readers share WholeDecimal, which takes a text whole or not at all, and the address and GROUP
 * parsers build on them, so trailing junk or overflow in a field gives no value instead of a
 * partial one.
 */
#include "nntp/NntpUtils.h"

#include <charconv>

std::vector<std::string> BreakUpString(std::string_view text, int32_t delimiter) {
    std::vector<std::string> items;
    const char d = static_cast<char>(delimiter);
    for (size_t at = text.find(d); at != std::string_view::npos; at = text.find(d)) {
        items.emplace_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    return items;
}

namespace {

// from_chars knows "-" but not "+", so a plus is taken off first; "+-5" is refused because it
// would otherwise read as -5.
template <class TInt> std::optional<TInt> WholeDecimal(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-'))
        return std::nullopt;
    TInt value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Stopping short of the end means junk, as in "1a"; overflow comes back as an error code.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int32_t> TextToInt(std::string_view text) {
    return WholeDecimal<int32_t>(text);
}

std::optional<int64_t> TextToInt64(std::string_view text) {
    return WholeDecimal<int64_t>(text);
}

std::optional<int64_t> TextToArticleNumber(std::string_view text) {
    const auto value = TextToInt64(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

std::optional<std::array<uint8_t, 4>> ParseIPAddress(std::string_view text) {
    std::array<uint8_t, 4> octets{};
    for (size_t i = 0; i < 4; ++i) {
        std::string_view part = text;
        if (i < 3) {
            size_t dot = text.find('.');
            if (dot == std::string_view::npos)
                return std::nullopt;
            // The fourth round gets the whole remainder, so "1.2.3.4.5" leaves "4.5" there, which
            // is no integer.
            part = text.substr(0, dot);
            text.remove_prefix(dot + 1);
        }
        int32_t value = TextToInt(part).value_or(-1);
        if (value < 0 || value > 255)
            return std::nullopt;
        octets[i] = static_cast<uint8_t>(value);
    }
    return octets;
}

bool IsIPAddress(std::string_view text) {
    return ParseIPAddress(text).has_value();
}

bool IsBlankOrControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as blanks.
    return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
}

std::string_view TrimBlanksAndControls(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view ReplyCode(std::string_view reply) {
    return TrimBlanksAndControls(reply.substr(0, 4));
}

std::optional<cGroupFigures> ParseGroupReply(std::string_view line) {
    // BreakUpString drops whatever follows the last space, so the high number counts only with a
    // space after it: "211 5 1 9" yields 211, 5 and 1, and the result is nothing.
    const auto items = BreakUpString(std::string(line) + "\r\n", ' ');
    std::optional<int64_t> numbers[3];
    for (size_t i = 0; i < 3; ++i)
        if (i + 1 < items.size())
            numbers[i] = TextToArticleNumber(items[i + 1]);
    if (!numbers[0] || !numbers[1] || !numbers[2])
        return std::nullopt;
    return cGroupFigures{*numbers[0], *numbers[1], *numbers[2]};
}

// The fields are views into line and live no longer than its text. On false, those before the
// missing tab are already filled in.
bool SplitOverviewFields(std::string_view line, std::array<std::string_view, 7>& fields) {
    for (auto& field : fields) {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return false;
        field = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    return true;
}
