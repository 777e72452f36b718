// Overview dates and the text helpers of the NNTP client.
#include "nntp/InternetDateTime.h"
#include "nntp/NntpUtils.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A date that cannot be encoded fails the calling test, so a slip in a table row cannot pass as
// the 0 of an unreadable date.
TDateTime Encode(int y, int mo, int d, int h, int mi, int s) {
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, mo, d, h, mi, s, value));
    return value;
}

// tm_year counts from 1900, and the integer division drops the last two digits: 126 gives 2026,
// then 2000.
int ThisCentury() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) / 100 * 100;
}

struct cDateCase {
    const char* text;
    int32_t bias;           // local zone: UTC = local + bias minutes
    int y, mo, d, h, mi, s; // y == 0: unreadable, 0 expected
};

// Expected time = article time - article offset - bias. In the first row 10:20:30 at -0500 is
// 15:20:30 UTC, and a bias of -60 makes it 16:20:30. Minutes of 60 or hours of 24 in the offset
// are out of range and count as offset 0, so those rows keep their time.
const cDateCase kDates[] = {
    // The article's zone is moved to the local one (here UTC+1).
    {"Mon, 14 Dec 2026 10:20:30 -0500 (EST)", -60, 2026, 12, 14, 16, 20, 30},
    {"14 Dec 2026 10:20:30 +0000", 0, 2026, 12, 14, 10, 20, 30},
    {"Tue, 15 Dec 2026 05:08:44 -0000 (UTC)", 0, 2026, 12, 15, 5, 8, 44},
    {"14 dec 2026 10:20:30 +0000", 0, 2026, 12, 14, 10, 20, 30},
    {"  14  Dec   2026 10:20:30 +0100  ", 0, 2026, 12, 14, 9, 20, 30},
    {"14 Dec 2026 23:30:00 -0100", 0, 2026, 12, 15, 0, 30, 0},
    {"14 Dec 2026 10:20:30 +0530", -330, 2026, 12, 14, 10, 20, 30},
    {"14 Dec 2026 10:20:30 +0000", 300, 2026, 12, 14, 5, 20, 30},
    // Zone names count as offset 0: right for GMT, five hours off for EST.
    {"14 Dec 2026 10:20:30 GMT", -60, 2026, 12, 14, 11, 20, 30},
    {"14 Dec 2026 10:20:30 EST", 0, 2026, 12, 14, 10, 20, 30},
    {"14 Dec 2026 10:20:30 +0060", 0, 2026, 12, 14, 10, 20, 30},
    {"14 Dec 2026 10:20:30 +2400", 0, 2026, 12, 14, 10, 20, 30},
    // Unreadable.
    {"14 Dec 2026 10:20:30", 0, 0, 0, 0, 0, 0, 0},
    {"14 Dec 2026 10:20 +0000", 0, 0, 0, 0, 0, 0, 0},
    {"14 Dec 2026 9:05:00 +0000", 0, 0, 0, 0, 0, 0, 0},
    {"14 December 2026 10:20:30 +0000", 0, 0, 0, 0, 0, 0, 0},
    {"31 Feb 2026 10:20:30 +0000", 0, 0, 0, 0, 0, 0, 0},
    {"14 Dec 2026 24:00:00 +0000", 0, 0, 0, 0, 0, 0, 0},
    {"14\tDec 2026 10:20:30 +0000", 0, 0, 0, 0, 0, 0, 0},
    {"x4 Dec 2026 10:20:30 +0000", 0, 0, 0, 0, 0, 0, 0},
    {"", 0, 0, 0, 0, 0, 0, 0},
};

} // namespace

TEST(UnixDateStrToDateTime, ReadsOverviewDates) {
    for (const cDateCase& c : kDates) {
        const TDateTime expected = c.y ? Encode(c.y, c.mo, c.d, c.h, c.mi, c.s) : 0;
        // TDateTime counts days, so 1e-8 is just under a millisecond: rounding passes, a second
        // off does not.
        EXPECT_NEAR(UnixDateStrToDateTime(c.text, c.bias), expected, 1e-8) << c.text;
    }
}

TEST(UnixDateStrToDateTime, TwoDigitYearsAreThisCentury) {
    EXPECT_NEAR(UnixDateStrToDateTime("14 Dec 99 10:20:30 +0000", 0),
                Encode(ThisCentury() + 99, 12, 14, 10, 20, 30), 1e-8);
}

TEST(UnixDateStrToDateTime, UsesTheZoneInForceNow) {
    const char* saved = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the text that getenv returned.
    const std::string old = saved ? saved : "";
    // POSIX TZ strings count westward: "UTC-1" lies one hour east of UTC, which gives the bias
    // -60.
    for (auto [zone, bias] : {std::pair{"UTC-1", -60}, {"JST-9", -540}, {"UTC+5", 300}}) {
        setenv("TZ", zone, 1);
        tzset();
        EXPECT_EQ(GetLocalZoneBias(), bias) << zone;
        EXPECT_NEAR(UnixDateStrToDateTime("14 Dec 2026 10:20:30 +0000"),
                    Encode(2026, 12, 14, 10, 20, 30) - bias / 1440.0, 1e-8)
            << zone;
    }
    // An unset TZ and an empty one are different settings, so each is put back as it was. The
    // checks above are EXPECT, not ASSERT, so a failed one still gets here.
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(BreakUpString, NeverKeepsTheTextAfterTheLastDelimiter) {
    using V = std::vector<std::string>;
    // The second argument is the delimiter's character code, 32 for a space and 9 for a TAB. A
    // caller that needs the last field has to end the text with a delimiter; two in a row give an
    // empty field.
    EXPECT_EQ(BreakUpString("211 1234 3000 4233 alt.binaries.test\r\n", 32),
              (V{"211", "1234", "3000", "4233"}));
    EXPECT_EQ(BreakUpString("a b c", 32), (V{"a", "b"}));
    EXPECT_EQ(BreakUpString("abc", 32), V{});
    EXPECT_EQ(BreakUpString("a\t\tb\t", 9), (V{"a", "", "b"}));
    EXPECT_EQ(BreakUpString("", 9), V{});
}

TEST(IsIPAddress, FourNumbersUpTo255) {
    for (const char* yes : {"0.0.0.0", "255.255.255.255", "192.168.1.10", "127.0.0.1"})
        EXPECT_TRUE(IsIPAddress(yes)) << yes;
    for (const char* no : {"1.2.3", "1.2.3.4.5", "1..2.3", "256.1.1.1", "192.168.1.10.5", "",
                           "news.example.com", "1.2.3.-1", "1.2.3.4 ", "a.b.c.d"})
        EXPECT_FALSE(IsIPAddress(no)) << no;
}
