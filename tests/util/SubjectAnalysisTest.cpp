#include "util/SubjectAnalysis.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. When binary is false the last three fields are placeholders, since the
// test compares them only for subjects accepted as binary.
struct cSubjectCase {
    std::string subject;
    bool binary;
    int32_t partNo;
    int32_t partCount;
    std::string templ;
};

std::vector<cSubjectCase> SubjectCases() {
    std::string long255 = std::string(250, 'x') + "(1/2)";
    std::string long256 = "x (1/2)" + std::string(249, 'y');
    std::string longYEnc = std::string(300, 'n') + " yEnc (2/3)";
    return {
        {"holiday.jpg (2/5)", true, 2, 5, "holiday.jpg (%d/5)"},
        {"pics [03/12] - beach.jpg", true, 3, 12, "pics [%d/12] - beach.jpg"},
        {"(1/5) beach.jpg", true, 1, 5, "(%d/5) beach.jpg"},
        {"beach.jpg 1/5", true, 1, 5, "beach.jpg %d/5"},
        {"song.mp3 (1/1)", true, 1, 1, "song.mp3 (%d/1)"},
        {"readme (0/4)", true, 0, 4, "readme (%d/4)"},
        {"file (7/5)", true, 7, 5, "file (%d/5)"},
        {"file (99999999999/5)", true, 0, 5, "file (%d/5)"},
        {"file (1/99999999999)", true, 1, 0, "file (%d/99999999999)"},
        // The count's digits stay as written; the number's leading zeros go.
        {"a (001/05)", true, 1, 5, "a (%d/05)"},
        // Only the first slash is looked at.
        {"trip 12/25 beach (1/3)", true, 12, 25, "trip %d/25 beach (1/3)"},
        {"x1/2", true, 1, 2, "x%d/2"},
        {long255, true, 1, 2, std::string(250, 'x') + "(%d/2)"},
        {"3/5 beach.jpg", false, 0, 0, ""},
        {"/5 beach.jpg", false, 0, 0, ""},
        {"beach.jpg 5/", false, 0, 0, ""},
        {"beach (a/5)", false, 0, 0, ""},
        {"beach (1/b)", false, 0, 0, ""},
        {"beach.jpg", false, 0, 0, ""},
        {"a/b (1/2)", false, 0, 0, ""},
        {"", false, 0, 0, ""},
        {"/", false, 0, 0, ""},
        {long256, false, 0, 0, ""},
        // Only ASCII digits count, whatever the locale thinks of other bytes.
        {"beach (\xb2/5)", false, 0, 0, ""},

        // yEnc posts: the counter after the marker, not the first slash.
        {"[1/5] - \"trip.part01.rar\" yEnc (01/73)", true, 1, 73,
         "[1/5] - \"trip.part01.rar\" yEnc (%d/73)"},
        {"[3/5] - \"trip.part03.rar\" yEnc (12/073) 768000", true, 12, 73,
         "[3/5] - \"trip.part03.rar\" yEnc (%d/073) 768000"},
        {"\"song.mp3\" yEnc (1/1)", true, 1, 1, "\"song.mp3\" yEnc (%d/1)"},
        {"\"photo (1/2).jpg\" yEnc (3/4)", true, 3, 4, "\"photo (1/2).jpg\" yEnc (%d/4)"},
        {"\"x.bin\" yenc(2/3) size 5 kB", true, 2, 3, "\"x.bin\" yenc(%d/3) size 5 kB"},
        {"\"a\" yEnc (1/2) \"b\" YENC (2/3)", true, 2, 3, "\"a\" yEnc (1/2) \"b\" YENC (%d/3)"},
        {longYEnc, true, 2, 3, std::string(300, 'n') + " yEnc (%d/3)"},
        {"Re: [1/1] - \"x.txt\" yEnc (1/2)", true, 1, 2, "Re: [1/1] - \"x.txt\" yEnc (%d/2)"},
        // A size between the marker and its counter.
        {"[5/9] - \"\" yEnc 1048576 (1/3)", true, 1, 3, "[5/9] - \"\" yEnc 1048576 (%d/3)"},
        {"[5/9] \"a\" yEnc  77\t(02/3)", true, 2, 3, "[5/9] \"a\" yEnc  77\t(%d/3)"},
        {"[5/9] \"a\" yEnc 77(3/3)", true, 3, 3, "[5/9] \"a\" yEnc 77(%d/3)"},
        // Not the marker: a longer word, or no counter after it.
        {"myenc (1/2) [3/4]", true, 1, 2, "myenc (%d/2) [3/4]"},
        {"[2/9] \"a.bin\" yEnc (x/3)", true, 2, 9, "[%d/9] \"a.bin\" yEnc (x/3)"},
        {"[2/9] \"a.bin\" yEnc77 (1/3)", true, 2, 9, "[%d/9] \"a.bin\" yEnc77 (1/3)"},
        {"[2/9] \"a.bin\" yEnc 7 7 (1/3)", true, 2, 9, "[%d/9] \"a.bin\" yEnc 7 7 (1/3)"},
        {"\"a.bin\" yEnc", false, 0, 0, ""},
    };
}

TEST(SubjectAnalysisTest, TableOfSubjects) {
    for (const auto& c : SubjectCases()) {
        int32_t partNo = -1;
        int32_t partCount = -1;
        std::string templ = "untouched";
        cPartNumberPlace place;
        const bool binary = IsSubjectBinary(c.subject, partNo, partCount, templ, place);
        EXPECT_EQ(binary, c.binary) << c.subject;
        if (binary && c.binary) {
            EXPECT_EQ(partNo, c.partNo) << c.subject;
            EXPECT_EQ(partCount, c.partCount) << c.subject;
            EXPECT_EQ(templ, c.templ) << c.subject;
            // The place gives the subject back (but for a number past 32 bits).
            if (partNo != 0) {
                EXPECT_EQ(SubjectFromTemplate(templ, place, partNo), c.subject);
            }
        }
    }
}

TEST(SubjectAnalysisTest, ExtractPartNumberInBothDirections) {
    int32_t number = -1;
    std::string digits;
    // 'ab 012/345x': the slash is at position 7.
    ASSERT_TRUE(ExtractPartNumber("ab 012/345x", 7, false, number, digits));
    // Positions count from 1. With false the digits before the slash are taken, with true those
    // after it; the text keeps its leading zero while the number loses it.
    EXPECT_EQ(number, 12);
    EXPECT_EQ(digits, "012");
    ASSERT_TRUE(ExtractPartNumber("ab 012/345x", 7, true, number, digits));
    EXPECT_EQ(number, 345);
    EXPECT_EQ(digits, "345");
    // A backward run reaching the first character is no part number.
    EXPECT_FALSE(ExtractPartNumber("12/3", 3, false, number, digits));
    // The remaining calls have no digit next to the slash: nothing before it, nothing after it, or
    // a blank in between.
    EXPECT_FALSE(ExtractPartNumber("/3", 1, false, number, digits));
    EXPECT_FALSE(ExtractPartNumber("a/", 2, true, number, digits));
    EXPECT_FALSE(ExtractPartNumber("a /3", 3, false, number, digits));
}

// What the analysis reads: encoded words decoded first, so that a counter
// inside one counts, then "%20" as a space; the common subject is left alone.
TEST(SubjectAnalysisTest, SubjectsAreReadBeforeTheyAreAnalysed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=?UTF-8?Q?a.jpg_(2/5)?=", "a.jpg (2/5)"},
        {"=?UTF-8?B?YSUyMGIueiAoMS8xKQ==?=", "a b.z (1/1)"}, // "a%20b.z (1/1)"
        {"my%20=?UTF-8?Q?f=C3=BCr?=.zip", "my f\xC3\xBCr.zip"},
        {"100%20% off (1/2)", "100 % off (1/2)"},
    };
    for (const auto& [posted, read] : cases) {
        EXPECT_TRUE(SubjectNeedsReading(posted)) << posted;
        std::string out;
        EXPECT_TRUE(ReadSubject(posted, out)) << posted;
        EXPECT_EQ(out, read);
    }
    for (const std::string posted : {"holiday.jpg (1/2)", "=?broken (1/2)", "50% =? (1/2)"}) {
        std::string out = "untouched";
        EXPECT_FALSE(ReadSubject(posted, out)) << posted;
        EXPECT_EQ(out, "untouched");
    }
    EXPECT_FALSE(SubjectNeedsReading("[1/9] - \"big.bin\" yEnc (01/04)"));
}

} // namespace
