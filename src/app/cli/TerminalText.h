#pragma once

#include <string>
#include <string_view>

// Text from a server or a file, made safe to print: every control character
// is written as an escape, so an escape sequence cannot drive the terminal
// and a line break cannot split (or forge) a line of output.
// ESC followed by "[2J" prints as the six characters \x1b[2J, a line break
// as \n, a carriage return as \r.
// In a field of tab-separated output a tab is escaped as well ("\t"); in a
// message it stays.
std::string PrintableText(std::string_view text);
std::string PrintableField(std::string_view text);
