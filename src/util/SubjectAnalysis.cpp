#include "util/SubjectAnalysis.h"

#include "util/Utils.h"

namespace {

constexpr size_t kMaxSubjectLength = 255;

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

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
    if (subject.size() > kMaxSubjectLength)
        return false;
    const size_t slash = subject.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == subject.size())
        return false;
    const int n = static_cast<int>(slash) + 1;

    std::string partDigits;
    std::string countDigits;
    int32_t no = 0;
    int32_t count = 0;
    if (!ExtractPartNumber(subject, n, false, no, partDigits))
        return false;
    if (!ExtractPartNumber(subject, n, true, count, countDigits))
        return false;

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
