#include "assembly/ReleaseSubject.h"

#include <cctype>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// ASCII only: the endings and markers looked for are ASCII.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// As util's EndsWithNoCase, for endings given in lower case: the release
// grouping asks it a dozen times per file name, so it stays inline here.
bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (Lower(tail[i]) != ending[i]) {
            return false;
        }
    }
    return true;
}

// Digits at pos, read into number (capped far above any counter);
// returns the position after them, or pos when there is none.
std::size_t ReadNumber(std::string_view text, std::size_t pos, int32_t& number) {
    int64_t value = 0;
    std::size_t i = pos;
    while (i < text.size() && IsDigit(text[i])) {
        if (value < std::numeric_limits<int32_t>::max()) {
            value = value * 10 + (text[i] - '0');
        }
        ++i;
    }
    number = value > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(value);
    return i;
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsBlank(text[pos])) {
        ++pos;
    }
    return pos;
}

// A counter "i/N" between the brackets open and close, blanks allowed
// inside: "[04/12]", "( 2 / 4 )". Sets the span [begin, end) it takes.
struct cCounter {
    int32_t No = 0;
    int32_t Count = 0;
    std::size_t Begin = 0;
    std::size_t End = 0;
    bool Found() const { return Count > 0; }
};

cCounter BracketCounterAt(std::string_view text, std::size_t open, char close) {
    int32_t no = 0, count = 0;
    std::size_t i = SkipBlanks(text, open + 1);
    std::size_t after = ReadNumber(text, i, no);
    if (after == i) {
        return {};
    }
    i = SkipBlanks(text, after);
    if (i >= text.size() || text[i] != '/') {
        return {};
    }
    i = SkipBlanks(text, i + 1);
    after = ReadNumber(text, i, count);
    if (after == i) {
        return {};
    }
    i = SkipBlanks(text, after);
    if (i >= text.size() || text[i] != close || no < 1 || count < 1 || no > count) {
        return {};
    }
    return {no, count, open, i + 1};
}

// The last bracketed counter in text ("[i/N]", or "(i/N)" when round
// brackets count too).
cCounter LastBracketCounter(std::string_view text, bool roundToo) {
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == '[') {
            if (const cCounter c = BracketCounterAt(text, i, ']'); c.Found()) {
                return c;
            }
        } else if (roundToo && text[i] == '(') {
            if (const cCounter c = BracketCounterAt(text, i, ')'); c.Found()) {
                return c;
            }
        }
    }
    return {};
}

// "i of N" with blanks around "of", in any case.
cCounter LastOfCounter(std::string_view text) {
    for (std::size_t at = text.size(); at-- > 0;) {
        if (Lower(text[at]) != 'o' || at + 1 >= text.size() || Lower(text[at + 1]) != 'f' ||
            at == 0 || !IsBlank(text[at - 1])) {
            continue;
        }
        std::size_t begin = at - 1;
        while (begin > 0 && IsBlank(text[begin - 1])) {
            --begin;
        }
        std::size_t digitsBegin = begin;
        while (digitsBegin > 0 && IsDigit(text[digitsBegin - 1])) {
            --digitsBegin;
        }
        const std::size_t countBegin = SkipBlanks(text, at + 2);
        if (digitsBegin == begin || countBegin == at + 2) {
            continue;
        }
        int32_t no = 0, count = 0;
        ReadNumber(text, digitsBegin, no);
        const std::size_t end = ReadNumber(text, countBegin, count);
        if (end == countBegin || no < 1 || count < 1 || no > count) {
            continue;
        }
        return {no, count, digitsBegin, end};
    }
    return {};
}

// A word of text that looks like a file name: a dot inside, an ending of
// one to five letters or digits after the last one. The last such word.
std::string_view LastFileNameWord(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        while (end > 0 && (IsBlank(text[end - 1]) || text[end - 1] == '-')) {
            --end;
        }
        std::size_t begin = end;
        while (begin > 0 && !IsBlank(text[begin - 1])) {
            --begin;
        }
        std::string_view word = text.substr(begin, end - begin);
        while (!word.empty() && (word.front() == '[' || word.front() == '(')) {
            word.remove_prefix(1);
        }
        while (!word.empty() && (word.back() == ']' || word.back() == ')')) {
            word.remove_suffix(1);
        }
        const std::size_t dot = word.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && word.size() - dot - 1 >= 1 &&
            word.size() - dot - 1 <= 5) {
            bool plain = true;
            for (char c : word.substr(dot + 1)) {
                plain = plain && std::isalnum(static_cast<unsigned char>(c));
            }
            if (plain) {
                return word;
            }
        }
        end = begin;
    }
    return {};
}

// Appends the pieces of the subject left once counter, name and marker
// are gone to out, blanks folded to one, with blanks and the usual
// separators trimmed at both ends of the whole.
void FoldText(std::initializer_list<std::string_view> pieces, std::string& out) {
    out.clear();
    for (std::string_view piece : pieces) {
        for (char c : piece) {
            if (IsBlank(c)) {
                if (!out.empty() && out.back() != ' ') {
                    out.push_back(' ');
                }
            } else {
                out.push_back(c);
            }
        }
        if (!out.empty() && out.back() != ' ') {
            out.push_back(' ');
        }
    }
    auto separator = [](char c) { return c == ' ' || c == '-' || c == '_' || c == ':'; };
    std::size_t end = out.size();
    while (end > 0 && separator(out[end - 1])) {
        --end;
    }
    out.resize(end);
    std::size_t begin = 0;
    while (begin < out.size() && separator(out[begin])) {
        ++begin;
    }
    out.erase(0, begin);
}

bool AllDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    return true;
}

// Removes ending (in lower case, starting with ".") when name ends in it.
bool CutEnding(std::string_view& name, std::string_view ending) {
    if (name.size() > ending.size() && EndsWithNoCase(name, ending)) {
        name.remove_suffix(ending.size());
        return true;
    }
    return false;
}

// ".r07", ".z01", ".001", ".7z.003": a volume number after a dot (with a
// letter before the digits for rar and zip).
bool CutNumberedVolume(std::string_view& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    std::string_view ending = name.substr(dot + 1);
    if (ending.size() >= 3 && ending.size() <= 4 &&
        (Lower(ending[0]) == 'r' || Lower(ending[0]) == 'z') && AllDigits(ending.substr(1))) {
        name = name.substr(0, dot);
        return true;
    }
    if (ending.size() >= 3 && ending.size() <= 4 && AllDigits(ending)) {
        name = name.substr(0, dot);
        CutEnding(name, ".7z");
        return true;
    }
    return false;
}

// ".part02.rar" (any number of digits).
bool CutRarPart(std::string_view& name) {
    std::string_view rest = name;
    if (!CutEnding(rest, ".rar")) {
        return false;
    }
    std::size_t digits = rest.size();
    while (digits > 0 && IsDigit(rest[digits - 1])) {
        --digits;
    }
    if (digits == rest.size() || !EndsWithNoCase(rest.substr(0, digits), ".part")) {
        return false;
    }
    name = rest.substr(0, digits - 5);
    return !name.empty();
}

// The archive endings of a family: part volumes, first volumes, numbered volumes.
bool CutArchiveEnding(std::string_view& name) {
    return CutRarPart(name) || CutEnding(name, ".rar") || CutEnding(name, ".7z") ||
           CutEnding(name, ".zip") || CutNumberedVolume(name);
}

// ".vol03+04.par2": sets the block count after "+".
bool CutPar2Volume(std::string_view& name, int32_t& blocks) {
    std::string_view rest = name;
    if (!CutEnding(rest, ".par2")) {
        return false;
    }
    std::size_t plus = rest.rfind('+');
    if (plus == std::string_view::npos) {
        return false;
    }
    const std::string_view count = rest.substr(plus + 1);
    std::size_t first = plus;
    while (first > 0 && IsDigit(rest[first - 1])) {
        --first;
    }
    if (!AllDigits(count) || first == plus || first < 4 ||
        !EndsWithNoCase(rest.substr(0, first), ".vol")) {
        return false;
    }
    ReadNumber(count, 0, blocks);
    name = rest.substr(0, first - 4);
    return !name.empty();
}

// The last "yEnc" (any case) that a part counter follows, with blanks
// and a size allowed between: 'x yEnc (1/3)', 'x yEnc 1048576 (1/3)'.
std::size_t YEncMarkerAt(std::string_view subject) {
    for (std::size_t at = subject.size(); at-- > 0;) {
        if (at + 4 > subject.size() || Lower(subject[at]) != 'y' ||
            !EndsWithNoCase(subject.substr(0, at + 4), "yenc")) {
            continue;
        }
        std::size_t i = SkipBlanks(subject, at + 4);
        int32_t ignored = 0;
        const std::size_t afterSize = ReadNumber(subject, i, ignored);
        if (afterSize != i) {
            i = SkipBlanks(subject, afterSize);
        }
        if (i < subject.size() && subject[i] == '(' && BracketCounterAt(subject, i, ')').Found()) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The subject before a part counter "(i/n)" that ends it, blanks trimmed;
// empty when it does not end so.
std::string_view BeforeClosingCounter(std::string_view subject) {
    std::size_t end = subject.size();
    while (end > 0 && IsBlank(subject[end - 1])) {
        --end;
    }
    if (end == 0 || subject[end - 1] != ')') {
        return {};
    }
    const std::size_t open = subject.rfind('(', end - 1);
    if (open == std::string_view::npos || BracketCounterAt(subject, open, ')').End != end) {
        return {};
    }
    std::size_t nameEnd = open;
    while (nameEnd > 0 && IsBlank(subject[nameEnd - 1])) {
        --nameEnd;
    }
    std::size_t nameBegin = 0;
    while (nameBegin < nameEnd && IsBlank(subject[nameBegin])) {
        ++nameBegin;
    }
    return subject.substr(nameBegin, nameEnd - nameBegin);
}

} // namespace

cReleaseSubject ParseReleaseSubject(std::string_view subject) {
    cReleaseSubject out;
    const std::size_t quote = subject.find('"');
    const std::size_t quoteEnd =
        quote == std::string_view::npos ? std::string_view::npos : subject.find('"', quote + 1);
    const bool quoted = quoteEnd != std::string_view::npos;
    // Where the article's own words begin: the yEnc marker, any size after
    // it, its part counter and what follows.
    std::size_t articleWords = YEncMarkerAt(subject);
    const bool yenc = articleWords != std::string_view::npos;
    if (!yenc) {
        articleWords = subject.size();
    }
    if (quoted && quoteEnd > articleWords) {
        articleWords = subject.size(); // a quote after the marker: not the layout this reads
    }
    if (!yenc) {
        // The part counter at the first "/": a file of its own, no text to
        // share. Its name is what stands before a closing "(i/n)"
        // ("trail map.pdf (1/2)"), else a word that looks like a name.
        if (quoted) {
            out.FileName = subject.substr(quote + 1, quoteEnd - quote - 1);
        } else if (const std::string_view before = BeforeClosingCounter(subject); !before.empty()) {
            out.FileName = before;
        } else {
            out.FileName = LastFileNameWord(subject);
        }
        return out;
    }

    const std::string_view before = subject.substr(0, quoted ? quote : articleWords);
    cCounter counter = LastBracketCounter(before, quoted);
    if (!counter.Found()) {
        counter = LastOfCounter(before);
    }
    std::string_view head = before;
    std::string_view tail;
    if (counter.Found()) {
        out.FileNo = counter.No;
        out.FileCount = counter.Count;
        head = before.substr(0, counter.Begin);
        tail = before.substr(counter.End);
    }
    if (quoted) {
        out.FileName = subject.substr(quote + 1, quoteEnd - quote - 1);
        FoldText({head, tail, subject.substr(quoteEnd + 1, articleWords - quoteEnd - 1)}, out.Text);
        return out;
    }
    // No quotes: the name is a word of the text, and is left out of it.
    out.FileName = LastFileNameWord(subject.substr(0, articleWords));
    auto without = [&out](std::string_view piece) -> std::pair<std::string_view, std::string_view> {
        if (out.FileName.empty() || out.FileName.data() < piece.data() ||
            out.FileName.data() + out.FileName.size() > piece.data() + piece.size()) {
            return {piece, {}};
        }
        const std::size_t at = static_cast<std::size_t>(out.FileName.data() - piece.data());
        return {piece.substr(0, at), piece.substr(at + out.FileName.size())};
    };
    const auto [head1, head2] = without(head);
    const auto [tail1, tail2] = without(tail);
    FoldText({head1, head2, tail1, tail2}, out.Text);
    return out;
}

cFileFamily FileFamilyOf(std::string_view fileName) {
    cFileFamily family;
    std::string_view name = fileName;
    if (CutPar2Volume(name, family.RecoveryBlocks)) {
        family.IsPar2 = true;
    } else if (CutEnding(name, ".par2")) {
        family.IsPar2 = true;
        family.IsPar2Index = true;
    }
    if (family.IsPar2) {
        // "holiday.rar.par2", "holiday.7z.par2": the set is named after the archive.
        CutArchiveEnding(name);
        family.InFamily = true;
    } else {
        family.InFamily = CutArchiveEnding(name) || CutEnding(name, ".nfo") ||
                          CutEnding(name, ".sfv") || CutEnding(name, ".nzb");
    }
    family.Stem = name;
    return family;
}
