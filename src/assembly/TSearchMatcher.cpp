/*
 * Tests binary rows against one search's criteria; a row must meet every ticked one. The
 * constructor folds the wanted texts and Matches folds the row's texts the same way, then looks
 * for one inside the other. The folding buffers are members, so one matcher must not serve two
 * threads at once.
 */
#include "assembly/TSearchMatcher.h"

#include "util/TextFolding.h"
#include "util/Utils.h"

#include <utility>

namespace {

template <typename T>
bool Compares(const T& value, cSearchCriteria::TComparison comparison, const T& limit) {
    return comparison == cSearchCriteria::AtLeast ? value >= limit : value <= limit;
}

// A row's size is unsigned, the limit typed by the user may be below 0.
bool SizeCompares(uint64_t size, cSearchCriteria::TComparison comparison, int64_t limit) {
    // A plain comparison would turn a limit of -1 into a huge unsigned number, and "at least -1"
    // would then reject ordinary rows.
    return comparison == cSearchCriteria::AtLeast ? std::cmp_greater_equal(size, limit)
                                                  : std::cmp_less_equal(size, limit);
}

} // namespace

int64_t SearchSizeLimit(const std::string& text, int multiplierItem) {
    const int64_t multiplier = multiplierItem == 0 ? 1 : (multiplierItem == 1 ? 1024 : 1048576);
    // Widened before multiplying: 3000 with item 2 gives 3145728000, too large for 32 bits.
    return int64_t{SafeStrToInt(text, 0)} * multiplier;
}

TSearchMatcher::TSearchMatcher(cSearchCriteria criteria) : criteria_(std::move(criteria)) {
    criteria_.SubjectText = FoldedText(criteria_.SubjectText);
    criteria_.AuthorText = FoldedText(criteria_.AuthorText);
}

bool TSearchMatcher::Contains(const std::string& text, const std::string& foldedPart,
                              std::string& buffer) {
    // Searching for an empty text would succeed everywhere; here a ticked criterion without text
    // matches no row.
    if (foldedPart.empty()) {
        return false;
    }
    buffer.clear();
    AppendFoldedText(text, buffer);
    return buffer.find(foldedPart) != std::string::npos;
}

bool TSearchMatcher::Matches(const cBinaryRow& row) {
    return Matches(row, {});
}

bool TSearchMatcher::Matches(const cBinaryRow& row, const std::string& otherSubject) {
    const cSearchCriteria& c = criteria_;
    // Cheap comparisons first; the texts are folded only for rows they pass.
    if (c.SizeChecked && !SizeCompares(row.Info.TotalSize, c.SizeComparison, c.SizeLimit)) {
        return false;
    }
    if (c.DateChecked && !Compares(row.Info.DateTime, c.DateComparison, c.DateLimit)) {
        return false;
    }
    if (c.PartsChecked && !Compares(row.PartCount(), c.PartsComparison, c.PartsLimit)) {
        return false;
    }
    if (c.SubjectChecked && !Contains(row.Caption, c.SubjectText, subject_) &&
        (otherSubject.empty() || !Contains(otherSubject, c.SubjectText, subject_))) {
        return false;
    }
    return !c.AuthorChecked || Contains(row.Author, c.AuthorText, author_);
}
