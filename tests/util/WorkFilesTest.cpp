/*
 * Checks which names count as work files, "dnl" or ".hzdecode" with digits and a fixed extension
 * in exact case, and how other names avoid that pattern.
 */
#include "util/WorkFiles.h"

#include <gtest/gtest.h>

TEST(WorkFilesTest, WhichNamesAreWorkFiles) {
    const struct {
        const char* name;
        bool work;
    } cases[] = {
        {"dnl4711.uue", true},   {"dnl0.uue", true},      {".hzdecode12.tmp", true},
        {"dnl.uue", false},      {"dnl47x1.uue", false},  {"dnl4711.uue.jpg", false},
        {"xdnl4711.uue", false}, {"_dnl4711.uue", false}, {".hzdecode.tmp", false},
        {"holiday.uue", false},  {"DNL4711.UUE", false},  {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsWorkFileName(c.name), c.work) << c.name;
        // Holds for every row: a work name is changed until it no longer matches.
        EXPECT_FALSE(IsWorkFileName(AvoidWorkFileName(c.name))) << c.name;
    }
    EXPECT_EQ(AvoidWorkFileName("dnl4711.uue"), "_dnl4711.uue");
    EXPECT_EQ(AvoidWorkFileName("holiday.jpg"), "holiday.jpg");
}
