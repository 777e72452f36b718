#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers of the NNTP client.

// Spaces, tabs, line ends and the other control characters a reply may
// carry around its fields.
bool IsBlankOrControl(char c);
// text without the blanks and control characters at either end.
std::string_view TrimBlanksAndControls(std::string_view text);

// Splits text at every delimiter character (a character code: 32 for space,
// 9 for tab). The text after the last delimiter is never an item, so
// "211 1234 3000 4233 alt.binaries.test\r\n" split at spaces gives exactly
// 211, 1234, 3000 and 4233, and a text without the delimiter gives nothing.
std::vector<std::string> BreakUpString(std::string_view text, int32_t delimiter);

// True for four dot-separated integers 0..255 ("192.168.1.10", "0.0.0.0");
// false for "1.2.3", "1.2.3.4.5", "1..2.3", "256.1.1.1" or a host name.
bool IsIPAddress(std::string_view text);

// The four numbers of a text IsIPAddress accepts, most significant first.
std::optional<std::array<uint8_t, 4>> ParseIPAddress(std::string_view text);

// A whole text read as a signed decimal integer that fits 32 bits
// ("-12", "+7", "4233"); nothing for "", " 1", "1a", "99999999999".
std::optional<int32_t> TextToInt(std::string_view text);
// The same for 64 bits: "3000000000" and "9223372036854775807" are read,
// "9223372036854775808" is not.
std::optional<int64_t> TextToInt64(std::string_view text);
// An article number, or a count of articles, of a GROUP reply or an overview
// line: a TextToInt64 value from 0 up. Busy servers number past 2^31.
std::optional<int64_t> TextToArticleNumber(std::string_view text);

// The code of a status reply: its first four characters trimmed ("211 "
// gives "211", "5" gives "5").
std::string_view ReplyCode(std::string_view reply);

// The figures of a 211 reply to GROUP.
struct cGroupFigures {
    int64_t Total = 0; // the server's estimate of the count
    int64_t Low = 0;
    int64_t High = 0;
};
// "211 1234 3000 4233 alt.binaries.test": estimate, low, high; nothing when
// one of them is not a TextToArticleNumber value.
std::optional<cGroupFigures> ParseGroupReply(std::string_view line);

// The first seven tab-separated fields of an overview line
// ("1234\tSubject\tFrom\tDate\t<id>\tReferences\tBytes\tLines..."): number,
// subject, from, date, message id, references, bytes. False when the line
// has fewer than seven tabs.
bool SplitOverviewFields(std::string_view line, std::array<std::string_view, 7>& fields);
