/*
 * Checks the conversion between calendar fields and a date-time value held as a floating-point
 * count of days, and the texts made from it. The whole part is the day and the fraction is the
 * time of day, so noon adds 0.5.
 */
#include "util/DateTime.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(DateTimeTest, EncodesDaysSinceTheBaseDate) {
    const struct {
        int y, mo, d, h, mi, s;
        double expected;
    } cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {2000, 1, 1, 0, 0, 0, 36526.0},
        {2000, 1, 1, 12, 0, 0, 36526.5},
        {2000, 1, 1, 6, 0, 0, 36526.25},
        // Before the base date the time of day still counts away from zero.
        {1899, 12, 29, 6, 0, 0, -1.25},
    };
    for (const auto& c : cases) {
        // The start value matches no expected result, so an encoder that returned true without
        // writing would be caught.
        TDateTime value = -999;
        ASSERT_TRUE(TryEncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, value)) << c.y;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.y << '-' << c.mo << '-' << c.d;
    }
}

TEST(DateTimeTest, RefusesFieldsOutOfRange) {
    // Each row breaks one field while the others stay valid; 2001 is no leap year, so its 29
    // February is refused, while the same day in 2000 is accepted below.
    const int bad[][6] = {{2000, 0, 1, 0, 0, 0},  {2000, 13, 1, 0, 0, 0}, {2001, 2, 29, 0, 0, 0},
                          {2000, 2, 31, 0, 0, 0}, {2000, 1, 0, 0, 0, 0},  {2000, 1, 1, 24, 0, 0},
                          {2000, 1, 1, 0, 60, 0}, {2000, 1, 1, 0, 0, 60}, {0, 1, 1, 0, 0, 0},
                          {2000, 1, 1, -1, 0, 0}};
    for (const auto& f : bad) {
        TDateTime value = 42;
        EXPECT_FALSE(TryEncodeDateTime(f[0], f[1], f[2], f[3], f[4], f[5], value))
            << f[0] << '-' << f[1] << '-' << f[2] << ' ' << f[3] << ':' << f[4] << ':' << f[5];
        EXPECT_EQ(value, 42); // untouched
    }
    TDateTime leap = 0;
    EXPECT_TRUE(TryEncodeDateTime(2000, 2, 29, 23, 59, 59, leap));
}

TEST(DateTimeTest, DisplayTextLeavesOutMidnight) {
    const QLocale saved;
    // The expected texts follow the default locale, so it is fixed to US English here and put back
    // at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TDateTime value = 0;
    ASSERT_TRUE(TryEncodeDateTime(2026, 12, 14, 15, 4, 5, value));
    EXPECT_EQ(DateTimeToDisplayText(value), "12/14/26 3:04:05 PM");
    ASSERT_TRUE(TryEncodeDateTime(2026, 12, 14, 0, 0, 0, value));
    EXPECT_EQ(DateTimeToDisplayText(value), "12/14/26");
    ASSERT_TRUE(TryEncodeDateTime(2026, 12, 14, 0, 0, 1, value));
    EXPECT_EQ(DateTimeToDisplayText(value), "12/14/26 12:00:01 AM");
    QLocale::setDefault(saved);
}

TEST(DateTimeTest, IsoTextRoundsToTheSecond) {
    TDateTime value = 0;
    ASSERT_TRUE(TryEncodeDateTime(2026, 12, 14, 10, 20, 30, value));
    EXPECT_EQ(DateTimeToIsoText(value), "2026-12-14T10:20:30");
    // A value a hair below midnight (floating-point residue) is the next day.
    EXPECT_EQ(DateTimeToIsoText(std::floor(value) + 1 - 1e-10), "2026-12-15T00:00:00");
    // This value is -1.25: day -1 with a quarter day counted away from zero. Taking the floor
    // would give day -2 and 18:00 instead.
    ASSERT_TRUE(TryEncodeDateTime(1899, 12, 29, 6, 0, 0, value));
    EXPECT_EQ(DateTimeToIsoText(value), "1899-12-29T06:00:00");
    // Zero gives an empty text although it encodes the base date itself, so that midnight can't be
    // shown. Values beyond the calendar and NaN also give an empty text.
    EXPECT_EQ(DateTimeToIsoText(0), "");
    EXPECT_EQ(DateTimeToIsoText(1e300), "");
    EXPECT_EQ(DateTimeToDisplayText(std::nan("")), "");
}

TEST(DateTimeTest, NowIsAPlausibleValue) {
    TDateTime y2020 = 0;
    ASSERT_TRUE(TryEncodeDateTime(2020, 1, 1, 0, 0, 0, y2020));
    EXPECT_GT(NowAsDateTime(), y2020);
}

} // namespace
