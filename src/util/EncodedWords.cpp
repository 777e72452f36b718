#include "util/EncodedWords.h"

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <optional>

namespace {

// One encoded word of a text: where it lies and its bytes once the B or Q
// encoding is undone (still in its charset).
struct cEncodedWord {
    std::size_t Begin = 0;
    std::size_t End = 0; // just past its "?="
    std::string_view Charset;
    std::string Bytes;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A charset or encoded text holds printable ASCII only, without blanks.
bool IsWordChar(char c) {
    return c > ' ' && c < 0x7f;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// "J=C3=B6rg_x" -> "J\xC3\xB6rg x"; nothing on an "=" without two hex digits.
std::optional<std::string> UndoQ(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            bytes.push_back(' ');
        } else if (text[i] != '=') {
            bytes.push_back(text[i]);
        } else {
            const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = high < 0 ? -1 : HexValue(text[i + 2]);
            if (low < 0) {
                return std::nullopt;
            }
            bytes.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
    }
    return bytes;
}

// Base64, its padding optional; nothing on any other character or on a
// length no base64 text can have.
std::optional<std::string> UndoB(std::string_view text) {
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    text.remove_suffix(padding);
    if (text.size() % 4 == 1 || (padding > 0 && (text.size() + padding) % 4 != 0)) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int held = 0;
    for (const char c : text) {
        const int value = Base64Value(c);
        if (value < 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<char>((bits >> held) & 0xff));
        }
    }
    return bytes;
}

// The word starting at begin ("=?" there), or nothing when it is not a
// sound one.
std::optional<cEncodedWord> WordAt(std::string_view text, std::size_t begin) {
    std::size_t i = begin + 2;
    const std::size_t charsetAt = i;
    while (i < text.size() && IsWordChar(text[i]) && text[i] != '?') {
        ++i;
    }
    if (i == charsetAt || i + 3 > text.size() || text[i] != '?' || text[i + 2] != '?') {
        return std::nullopt;
    }
    std::string_view charset = text.substr(charsetAt, i - charsetAt);
    // "UTF-8*en": a language after the charset says nothing about the bytes.
    charset = charset.substr(0, charset.find('*'));
    const char encoding = static_cast<char>(text[i + 1] | 0x20);
    const std::size_t textAt = i + 3;
    i = textAt;
    while (i < text.size() && IsWordChar(text[i]) && text[i] != '?') {
        ++i;
    }
    if (charset.empty() || i + 1 >= text.size() || text[i] != '?' || text[i + 1] != '=') {
        return std::nullopt;
    }
    const std::string_view encoded = text.substr(textAt, i - textAt);
    std::optional<std::string> bytes = encoding == 'q'   ? UndoQ(encoded)
                                       : encoding == 'b' ? UndoB(encoded)
                                                         : std::nullopt;
    if (!bytes) {
        return std::nullopt;
    }
    return cEncodedWord{begin, i + 2, charset, std::move(*bytes)};
}

bool SameCharset(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] | 0x20) != (b[i] | 0x20)) {
            return false;
        }
    }
    return true;
}

bool IsValidUtf8(std::string_view bytes) {
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())).isValidUtf8();
}

QString FromLatin1(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A subject or author is one line of a list: a line break, a tab or any
// other control character a word would put into it is refused, and so is
// half of a UTF-16 pair (a word said to be UTF-16, cut short).
bool IsUnfitForALine(const QString& text) {
    if (!text.isValidUtf16()) {
        return true;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0)) {
            return true;
        }
    }
    return false;
}

// The bytes of a charset as UTF-8, or nothing when the charset is unknown,
// the bytes are not of it, or they hold a control character.
std::optional<std::string> ToUtf8(std::string_view charset, std::string_view bytes) {
    QString text;
    if (SameCharset(charset, "UTF-8") || SameCharset(charset, "UTF8")) {
        text = IsValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                                  : FromLatin1(bytes);
    } else {
        QStringDecoder decoder(std::string(charset).c_str(), QStringDecoder::Flag::Stateless);
        if (!decoder.isValid()) {
            return std::nullopt;
        }
        text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (decoder.hasError()) {
            return std::nullopt;
        }
    }
    if (IsUnfitForALine(text)) {
        return std::nullopt;
    }
    return text.toStdString();
}

// The words from first on that follow one another with only blanks between
// them and share first's charset, their bytes joined into first.
void JoinFollowingWords(std::string_view text, cEncodedWord& first) {
    for (;;) {
        std::size_t next = first.End;
        while (next < text.size() && IsBlank(text[next])) {
            ++next;
        }
        if (text.substr(next, 2) != "=?") {
            return;
        }
        std::optional<cEncodedWord> word = WordAt(text, next);
        if (!word || !SameCharset(word->Charset, first.Charset)) {
            return;
        }
        first.Bytes += word->Bytes;
        first.End = word->End;
    }
}

bool OnlyBlanks(std::string_view text) {
    for (const char c : text) {
        if (!IsBlank(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool DecodeEncodedWords(std::string_view text, std::string& out) {
    const bool rawIsUtf8 = IsValidUtf8(text);
    std::string decoded;
    std::size_t copied = 0; // text before this is in decoded, a word last if any
    bool anyDecoded = false;
    for (std::size_t at = text.find("=?"); at != std::string_view::npos; at = text.find("=?", at)) {
        std::optional<cEncodedWord> word = WordAt(text, at);
        if (!word) {
            at += 2;
            continue;
        }
        JoinFollowingWords(text, *word);
        const std::optional<std::string> utf8 = ToUtf8(word->Charset, word->Bytes);
        if (!utf8) {
            // Left as it stands, and so are the words joined to it.
            at = word->End;
            continue;
        }
        const std::string_view between = text.substr(copied, at - copied);
        // Only blanks between this word and the one decoded before: they go.
        if (!(anyDecoded && OnlyBlanks(between))) {
            decoded += rawIsUtf8 ? std::string(between) : FromLatin1(between).toStdString();
        }
        decoded += *utf8;
        copied = word->End;
        at = word->End;
        anyDecoded = true;
    }
    if (!anyDecoded) {
        return false;
    }
    const std::string_view rest = text.substr(copied);
    decoded += rawIsUtf8 ? std::string(rest) : FromLatin1(rest).toStdString();
    out = std::move(decoded);
    return true;
}
