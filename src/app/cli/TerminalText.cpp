/*
 * Copies text byte by byte and replaces control bytes with backslash escapes; both public
 * functions share one loop and differ only in how a tab is treated.
 */
#include "TerminalText.h"

namespace {

std::string Escaped(std::string_view text, bool tabToo) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so bytes from 0x80 up, as in UTF-8 letters, pass the range test below instead
        // of comparing as negative.
        const auto code = static_cast<unsigned char>(c);
        if ((code >= 0x20 && code != 0x7f) || (c == '\t' && !tabToo)) {
            out.push_back(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(kHex[code >> 4]);
            out.push_back(kHex[code & 15]);
        }
    }
    return out;
}

} // namespace

std::string PrintableText(std::string_view text) {
    return Escaped(text, false);
}

std::string PrintableField(std::string_view text) {
    return Escaped(text, true);
}
