/*
 * Turns a subject such as "name (2/5)" into a part number, a part count and a template that the
 * parts of one post can share. IsSubjectBinary tries the yEnc route first, where FindYEncCounter
 * searches backwards from the end, and otherwise calls ExtractPartNumber once on each side of the
 * first slash. The yEnc route works with 0-based positions, while ExtractPartNumber counts from 1.
 * Nothing is kept between calls.
 */
#include "util/SubjectAnalysis.h"

#include "util/Utils.h"

namespace {

constexpr size_t kMaxSubjectLength = 255;

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiAlnum(char c) {
    // Setting bit 0x20 folds A-Z onto a-z; the neighbours '@' and '[' become '`' and '{', which
    // stay outside the range.
    return IsAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

// Whether subject holds "yenc" (any case) as a word ending at end.
bool IsYEncWordBefore(std::string_view subject, std::size_t end) {
    static constexpr std::string_view kWord = "yenc";
    if (end < kWord.size()) {
        return false;
    }
    const std::size_t start = end - kWord.size();
    for (std::size_t i = 0; i < kWord.size(); ++i) {
        if ((subject[start + i] | 0x20) != kWord[i]) {
            return false;
        }
    }
    // A letter or digit in front makes it part of a longer word: "-yEnc" counts, "myenc" does not.
    return start == 0 || !IsAsciiAlnum(subject[start - 1]);
}

// The digits of a run starting at from; its length (0 when none).
std::size_t DigitRun(std::string_view subject, std::size_t from) {
    std::size_t i = from;
    while (i < subject.size() && IsAsciiDigit(subject[i])) {
        ++i;
    }
    return i - from;
}

bool IsYEncSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                         std::string& templ) {
    std::size_t open = 0;
    std::size_t slash = 0;
    if (!FindYEncCounter(subject, open, slash)) {
        return false;
    }
    // Neither run is empty, since FindYEncCounter demands digits on both sides. In "a yEnc
    // (01/73)" open is 7 and slash is 10, so this takes the two characters from 8, "01".
    const std::string_view number = subject.substr(open + 1, slash - open - 1);
    const std::string_view count = subject.substr(slash + 1, DigitRun(subject, slash + 1));
    partNo = SafeStrToInt(std::string(number), 0);
    partCount = SafeStrToInt(std::string(count), 0);
    templ.clear();
    templ.reserve(subject.size() + 2);
    templ.append(subject.substr(0, open + 1));
    templ.append("%d");
    templ.append(subject.substr(slash));
    return true;
}

} // namespace

bool FindYEncCounter(std::string_view subject, std::size_t& open, std::size_t& slash) {
    // From the end: the last "(digits/digits)" right behind the word.
    for (std::size_t end = subject.size(); end > 0;) {
        const std::size_t close = subject.rfind(')', end - 1);
        if (close == std::string_view::npos) {
            break;
        }
        // The next search starts left of this bracket, so each rejected candidate moves the loop
        // on and it must end.
        end = close;
        std::size_t i = close;
        while (i > 0 && IsAsciiDigit(subject[i - 1])) {
            --i;
        }
        if (i == close || i < 2 || subject[i - 1] != '/') {
            continue;
        }
        const std::size_t s = i - 1;
        i = s;
        while (i > 0 && IsAsciiDigit(subject[i - 1])) {
            --i;
        }
        if (i == s || i < 1 || subject[i - 1] != '(') {
            continue;
        }
        // Exclusive end of the word: starts at the "(" and moves left over blanks.
        std::size_t word = i - 1;
        while (word > 0 && (subject[word - 1] == ' ' || subject[word - 1] == '\t')) {
            --word;
        }
        if (IsYEncWordBefore(subject, word)) {
            open = i - 1;
            slash = s;
            return true;
        }
    }
    return false;
}

bool ExtractPartNumber(std::string_view subject, int slashPos, bool forward, int32_t& number,
                       std::string& digits) {
    const int step = forward ? 1 : -1;
    const int length = static_cast<int>(subject.size());
    // i is 1-based, like slashPos.
    int first = slashPos + step;
    int i = first;
    while (i >= 1 && i <= length && IsAsciiDigit(subject[i - 1])) {
        i += step;
        // A number needs something in front of it: '3/5 beach.jpg' is not
        // part 3.
        if (i == 0)
            return false;
    }
    if (i == first)
        return false;
    // A backward run stops one place before its first digit, hence i + 1. For "holiday.jpg (2/5)"
    // slashPos is 15, first is 14 and i ends at 13, giving one digit from 14.
    const int from = forward ? first : i + 1;
    const int count = forward ? i - first : first - i;
    digits.assign(subject.substr(static_cast<size_t>(from) - 1, static_cast<size_t>(count)));
    number = SafeStrToInt(digits, 0);
    return true;
}

bool IsSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                     std::string& templ) {
    // Must come before the length limit and the first-slash rule: long yEnc subjects are accepted,
    // and a leading "[1/5]" is not mistaken for the part counter.
    if (IsYEncSubjectBinary(subject, partNo, partCount, templ))
        return true;
    if (subject.size() > kMaxSubjectLength)
        return false;
    const size_t slash = subject.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == subject.size())
        return false;
    const int n = static_cast<int>(slash) + 1;

    // Locals hold the results until both sides succeed, so a false return leaves the caller's
    // variables unchanged.
    std::string partDigits;
    std::string countDigits;
    int32_t no = 0;
    int32_t count = 0;
    if (!ExtractPartNumber(subject, n, false, no, partDigits))
        return false;
    if (!ExtractPartNumber(subject, n, true, count, countDigits))
        return false;

    // Uses the digits' written length, not the number, so leading zeros go too: "pics [03/12]" has
    // its slash at 8, keeps 6 characters and becomes "pics [%d/12]".
    const size_t keep = slash - partDigits.size();
    templ.clear();
    templ.reserve(subject.size() + 2);
    templ.append(subject.substr(0, keep));
    templ.append("%d/");
    templ.append(subject.substr(slash + 1));
    partNo = no;
    partCount = count;
    return true;
}
