#pragma once

#include <optional>
#include <string>
#include <string_view>

// Message-ids come from outside (an overview line, an NZB file) and end up
// on the command line "ARTICLE <id>", so only the plain shape is let
// through: "<", at least one printable ASCII character other than "<", ">"
// and space, then ">" (RFC 5536 allows no more). The brackets are added
// when missing, as NZB files leave them out:
//   "part1of5.abc@poster.example"   -> "<part1of5.abc@poster.example>"
//   "<part1of5.abc@poster.example>" -> the same
//   "<a b@x>", "<a@x>\r\nQUIT", "<>", "<a@x", "a@x>" -> nothing
std::optional<std::string> NormalizedMessageId(std::string_view text);

// The id without its brackets, as an NZB file writes it.
std::string_view MessageIdWithoutBrackets(std::string_view messageId);
