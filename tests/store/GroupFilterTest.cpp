/*
 * Checks that FilterGroups returns the indexes of the names that contain a text, running a table
 * of cases over one list of groups.
 */
#include "store/GroupFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(GroupFilter, KeepsTheNamesThatHoldTheTextWithCaseSignificant) {
    const std::vector<std::string> groups = {"alt.binaries.x", "alt.Binaries.y", "comp.lang", "",
                                             "bin"};
    const struct {
        const char* text;
        // Indexes into groups in ascending order: "Bin" gives {1}, since "alt.binaries.x" has a
        // small b.
        std::vector<uint32_t> matches;
    } cases[] = {
        {"bin", {0, 4}},
        {"Bin", {1}},
        {"", {0, 1, 2, 3, 4}}, // an empty name box shows everything
        {"alt.binaries.x.longer", {}},
        {".", {0, 1, 2}},
        {"comp.lang", {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FilterGroups(groups, c.text), c.matches) << c.text;
    EXPECT_EQ(FilterGroups({}, "x"), std::vector<uint32_t>{});
}

} // namespace
