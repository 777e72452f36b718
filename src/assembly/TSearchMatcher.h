#pragma once

#include "assembly/cBinaryRow.h"
#include "assembly/cSearchCriteria.h"

#include <string>
#include <string_view>

// The size limit the user typed: the number (a text that is not one counts
// as 0) times 1, 1024 or 1048576 for the multiplier's item 0, 1 or any
// other, in 64 bits, so limits past 2047 MB stay what they say.
int64_t SearchSizeLimit(const std::string& text, int multiplierItem);

// Applies one search's criteria to rows. The texts are folded once here;
// each row's subject and author are folded into buffers kept from row to
// row, so a search over many rows allocates nothing per row.
class TSearchMatcher {
  public:
    explicit TSearchMatcher(cSearchCriteria criteria);

    // With no criterion ticked every row matches.
    bool Matches(const cBinaryRow& row);
    // The same, the subject criterion met by the row's subject or by
    // otherSubject (the name of the release the row belongs to).
    bool Matches(const cBinaryRow& row, const std::string& otherSubject);

    const cSearchCriteria& Criteria() const { return criteria_; }

  private:
    bool Contains(const std::string& text, const std::string& foldedPart, std::string& buffer);

    cSearchCriteria criteria_; // with both texts folded
    std::string subject_;
    std::string author_;
};
