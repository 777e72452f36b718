/*
 * Converts message-ids between the bracketed and the bare form. NormalizedMessageId takes off a
 * leading bracket with its partner, checks what remains and puts the brackets back, so both ways
 * of writing an id give the same text.
 */
#include "nntp/MessageId.h"

namespace {

// Printable ASCII without space and the brackets themselves.
bool IsIdCharacter(char c) {
    // Bytes from 0x80 up fail whether char is signed (negative, so below space) or unsigned (above
    // 0x7f).
    return c > ' ' && c < 0x7f && c != '<' && c != '>';
}

} // namespace

std::optional<std::string> NormalizedMessageId(std::string_view text) {
    std::string_view inner = text;
    if (!inner.empty() && inner.front() == '<') {
        if (inner.size() < 2 || inner.back() != '>') {
            return std::nullopt;
        }
        inner = inner.substr(1, inner.size() - 2);
    }
    if (inner.empty()) {
        return std::nullopt;
    }
    for (char c : inner) {
        // A closing bracket without an opening one, as in "a@x>", is still in inner and fails
        // here.
        if (!IsIdCharacter(c)) {
            return std::nullopt;
        }
    }
    std::string id;
    id.reserve(inner.size() + 2);
    id += '<';
    id += inner;
    id += '>';
    return id;
}

std::string_view MessageIdWithoutBrackets(std::string_view messageId) {
    if (messageId.size() >= 2 && messageId.front() == '<' && messageId.back() == '>') {
        return messageId.substr(1, messageId.size() - 2);
    }
    return messageId;
}
