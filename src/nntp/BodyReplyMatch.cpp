#include "nntp/BodyReplyMatch.h"

#include "nntp/NntpUtils.h"

namespace {

// The next word of text (up to a space or the line end), taken off it.
std::string_view TakeWord(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\r' && text[end] != '\n') {
        ++end;
    }
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    return word;
}

} // namespace

bool ReplyAnswersRequest(std::string_view statusLine, std::string_view asked) {
    std::string_view rest = statusLine;
    const std::string_view code = TakeWord(rest);
    if (code != "222") {
        // A refusal (4xx, 5xx) names no article; any other success is the
        // answer to another command.
        return !code.empty() && (code.front() == '4' || code.front() == '5');
    }
    const std::string_view number = TakeWord(rest);
    const std::string_view id = TakeWord(rest);
    const bool byId = asked.starts_with('<');
    if (byId) {
        return !id.starts_with('<') || id == asked;
    }
    const std::optional<int64_t> replied = TextToArticleNumber(number);
    if (!replied) {
        return true; // a server of old that words its reply: nothing to compare
    }
    return replied == TextToArticleNumber(asked);
}
