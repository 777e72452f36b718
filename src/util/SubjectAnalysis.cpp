/*
 * Recognises subjects that carry a part counter, such as 'name (2/5)', and splits them into part
 * number, part count and a template with "%d" where the number stood. IsSubjectBinary tries the
 * yEnc counter first and falls back to the first slash between two numbers. The template and its
 * cPartNumberPlace belong together: SubjectFromTemplate needs both to write the subject of another
 * part. ReadSubject stands apart and turns a posted subject into readable text. The functions
 * share no state and leave their outputs alone when they return false.
 */
#include "util/SubjectAnalysis.h"

#include "util/EncodedWords.h"
#include "util/Utils.h"

#include <algorithm>

namespace {

// Limits only the plain slash form; a subject with a yEnc counter is accepted at any length.
constexpr size_t kMaxSubjectLength = 255;

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Setting bit 0x20 folds A-Z onto a-z. Bytes above 0x7F are not alphanumeric here, so a UTF-8
// letter counts as a word boundary.
bool IsAsciiAlnum(char c) {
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
    // 'xyenc' is no marker: the word must start the subject or follow something other than an
    // ASCII letter or digit.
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

// The start of the blanks that end at end.
std::size_t SkipBlanksBack(std::string_view subject, std::size_t end) {
    while (end > 0 && (subject[end - 1] == ' ' || subject[end - 1] == '\t')) {
        --end;
    }
    return end;
}

// Whether the counter whose "(" is at open belongs to a yEnc marker:
// 'yEnc (1/3)', 'yenc(1/3)', 'yEnc 1048576 (1/3)'.
bool IsYEncCounterAt(std::string_view subject, std::size_t open) {
    const std::size_t word = SkipBlanksBack(subject, open);
    if (IsYEncWordBefore(subject, word)) {
        return true;
    }
    std::size_t size = word;
    while (size > 0 && IsAsciiDigit(subject[size - 1])) {
        --size;
    }
    const std::size_t blanks = SkipBlanksBack(subject, size);
    // The size needs at least one digit and a blank before it, so 'yEnc1048576 (1/3)' does not
    // match.
    return size < word && blanks < size && IsYEncWordBefore(subject, blanks);
}

// 'a yEnc (01/10)' gives part 1 of 10, the template 'a yEnc (%d/10)' and the place {8, 2}.
bool IsYEncSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                         std::string& templ, cPartNumberPlace& place) {
    std::size_t open = 0;
    std::size_t slash = 0;
    if (!FindYEncCounter(subject, open, slash)) {
        return false;
    }
    const std::string_view number = subject.substr(open + 1, slash - open - 1);
    const std::string_view count = subject.substr(slash + 1, DigitRun(subject, slash + 1));
    partNo = SafeStrToInt(std::string(number), 0);
    partCount = SafeStrToInt(std::string(count), 0);
    templ.clear();
    templ.reserve(subject.size() + 2);
    templ.append(subject.substr(0, open + 1));
    templ.append("%d");
    templ.append(subject.substr(slash));
    place = {open + 1, number.size()};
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
        // The next search starts left of this bracket, so each pass moves towards the front and
        // the loop ends. In 'yEnc (1/3) (2/5)' the counter (2/5) is passed over and (1/3) is
        // found.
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
        if (IsYEncCounterAt(subject, i - 1)) {
            open = i - 1;
            slash = s;
            return true;
        }
    }
    return false;
}

// Reads the digits next to the slash at the 1-based slashPos, after it when forward, before it
// otherwise. For 'beach 3/5' slashPos is 8: backwards, first is 7 and i stops at 6, which gives
// "3".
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
    const int from = forward ? first : i + 1;
    const int count = forward ? i - first : first - i;
    digits.assign(subject.substr(static_cast<size_t>(from) - 1, static_cast<size_t>(count)));
    number = SafeStrToInt(digits, 0);
    return true;
}

bool IsSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                     std::string& templ) {
    cPartNumberPlace place;
    return IsSubjectBinary(subject, partNo, partCount, templ, place);
}

bool IsSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                     std::string& templ, cPartNumberPlace& place) {
    if (IsYEncSubjectBinary(subject, partNo, partCount, templ, place))
        return true;
    if (subject.size() > kMaxSubjectLength)
        return false;
    // Only the first slash is tried, so 'a/b 1/5' is not taken as a part.
    const size_t slash = subject.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == subject.size())
        return false;
    const int n = static_cast<int>(slash) + 1;

    // Results go to locals first, so a missing count leaves the caller's values unchanged.
    std::string partDigits;
    std::string countDigits;
    int32_t no = 0;
    int32_t count = 0;
    if (!ExtractPartNumber(subject, n, false, no, partDigits))
        return false;
    if (!ExtractPartNumber(subject, n, true, count, countDigits))
        return false;

    // 'beach 03/12.jpg' has its slash at 8 and two digits before it, so keep is 6 and the template
    // 'beach %d/12.jpg'.
    const size_t keep = slash - partDigits.size();
    templ.clear();
    templ.reserve(subject.size() + 2);
    templ.append(subject.substr(0, keep));
    templ.append("%d/");
    templ.append(subject.substr(slash + 1));
    partNo = no;
    partCount = count;
    place = {keep, partDigits.size()};
    return true;
}

// Works by position instead of searching for "%d", since the subject's own text may hold one too.
// With the place {6, 2}, part 3 is written "03" and part 100 in full as "100".
std::string SubjectFromTemplate(std::string_view templ, cPartNumberPlace place, int32_t partNo) {
    const std::string number = std::to_string(partNo);
    const std::size_t at = std::min(place.NumberAt, templ.size());
    std::string subject;
    subject.reserve(templ.size() + std::max(place.Digits, number.size()));
    subject.append(templ.substr(0, at));
    if (number.size() < place.Digits) {
        subject.append(place.Digits - number.size(), '0');
    }
    subject.append(number);
    // Skips the two characters of "%d"; the clamp keeps substr from throwing on a template that is
    // too short.
    subject.append(templ.substr(std::min(at + 2, templ.size())));
    return subject;
}

bool ReadSubject(std::string_view subject, std::string& out) {
    std::string decoded;
    const bool anyDecoded = MayHoldEncodedWords(subject) && DecodeEncodedWords(subject, decoded);
    // A view into decoded, so decoded must not be moved from until the last use of words. Looking
    // for "%20" here also catches one that appears only after decoding.
    const std::string_view words = anyDecoded ? std::string_view(decoded) : subject;
    if (words.find("%20") != std::string_view::npos) {
        out = RemoveSpaces(std::string(words));
        return true;
    }
    if (anyDecoded) {
        out = std::move(decoded);
    }
    return anyDecoded;
}
