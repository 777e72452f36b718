/*
 * Folds texts to lower-case UTF-8 and sorts items by the result. AppendFoldedText folds byte by
 * byte while the text is ASCII and hands the whole text to the locale at the first byte beyond it.
 * TFoldedTextOrder appends the folded texts to one buffer and keeps a small key for each; Sorted
 * orders a copy of the keys, so more texts may be added afterwards and sorted again in either
 * direction.
 */
#include "util/TextFolding.h"

#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <algorithm>

namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The slow road, for the few texts with bytes beyond ASCII. ASCII letters
// are folded first, so the locale only ever sees them in lower case.
void AppendFoldedWide(std::string_view text, std::string& out) {
    std::string ascii(text);
    std::transform(ascii.begin(), ascii.end(), ascii.begin(), FoldAscii);
    const QByteArrayView bytes(ascii.data(), static_cast<qsizetype>(ascii.size()));
    const QString decoded =
        bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    out += QLocale().toLower(decoded).toStdString();
}

} // namespace

void AppendFoldedText(std::string_view text, std::string& out) {
    const size_t start = out.size();
    out.reserve(start + text.size());
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Takes back the ASCII bytes already appended, down to what the caller had in out: the
            // whole text is folded again on the other road.
            out.resize(start);
            AppendFoldedWide(text, out);
            return;
        }
        out.push_back(FoldAscii(c));
    }
}

std::string FoldedText(std::string_view text) {
    std::string folded;
    AppendFoldedText(text, folded);
    return folded;
}

int CompareTextIgnoringCase(std::string_view a, std::string_view b) {
    const int result = FoldedText(a).compare(FoldedText(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void TFoldedTextOrder::Reserve(size_t items, size_t textBytes) {
    keys_.reserve(items);
    buffer_.reserve(textBytes);
}

void TFoldedTextOrder::Add(std::string_view text, uint32_t item) {
    const size_t offset = buffer_.size();
    AppendFoldedText(text, buffer_);
    AddKey(offset, item);
}

void TFoldedTextOrder::AddFolded(std::string_view folded, uint32_t item) {
    const size_t offset = buffer_.size();
    buffer_.append(folded);
    AddKey(offset, item);
}

void TFoldedTextOrder::AddKey(size_t offset, uint32_t item) {
    const size_t length = buffer_.size() - offset;
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i) {
        // The shift runs past the end of a short text too, which pads it with zero bytes: "ab"
        // gives 0x6162000000000000 and sorts before "abc", 0x6162630000000000.
        prefix <<= 8;
        if (i < length) {
            prefix |= static_cast<unsigned char>(buffer_[offset + i]);
        }
    }
    // An offset, not a pointer: buffer_ may move when later texts are appended.
    keys_.push_back({prefix, static_cast<uint32_t>(offset), static_cast<uint32_t>(length), item});
}

std::vector<uint32_t> TFoldedTextOrder::Sorted(bool ascending) const {
    std::vector<cKey> keys = keys_;
    const std::string_view buffer(buffer_);
    const auto compare = [buffer](const cKey& a, const cKey& b) {
        if (a.Prefix != b.Prefix) {
            return a.Prefix < b.Prefix ? -1 : 1;
        }
        // A tie on the prefix: the rest decides, bytes as unsigned chars,
        // the shorter text first when one begins the other.
        return buffer.substr(a.Offset, a.Length).compare(buffer.substr(b.Offset, b.Length));
    };
    // Descending turns the comparison round instead of reversing the ascending result, which would
    // also turn round items whose texts fold alike.
    if (ascending) {
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const cKey& a, const cKey& b) { return compare(a, b) < 0; });
    } else {
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const cKey& a, const cKey& b) { return compare(a, b) > 0; });
    }
    std::vector<uint32_t> items(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        items[i] = keys[i].Item;
    }
    return items;
}
