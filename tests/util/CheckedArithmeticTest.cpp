/*
 * Checks that the checked helpers give the exact result when it fits the type and one that tests
 * as false when it does not.
 */
#include "util/CheckedArithmetic.h"

#include <climits>
#include <gtest/gtest.h>

using hz::CheckedAdd;
using hz::CheckedMul;
using hz::CheckedRangeCount;
using hz::CheckedSub;

TEST(CheckedArithmetic, StepsAtTheEdgesOfTheirTypes) {
    EXPECT_EQ(CheckedAdd<int64_t>(INT64_MAX - 1, 1), INT64_MAX);
    EXPECT_FALSE(CheckedAdd<int64_t>(INT64_MAX, 1));
    EXPECT_FALSE(CheckedAdd<int64_t>(INT64_MIN, -1));
    EXPECT_FALSE(CheckedSub<uint64_t>(3, 5));
    EXPECT_EQ(CheckedSub<int64_t>(-3, 5), -8);
    EXPECT_FALSE(CheckedSub<int64_t>(INT64_MIN, 1));
    EXPECT_EQ(CheckedMul<uint64_t>(1u << 20, 1u << 20), uint64_t{1} << 40);
    EXPECT_FALSE(CheckedMul<uint64_t>(uint64_t{1} << 32, uint64_t{1} << 32));
    // The product would be 2147483648, one more than INT32_MAX.
    EXPECT_FALSE(CheckedMul<int32_t>(INT32_MIN, -1));
}

TEST(CheckedArithmetic, RangeCounts) {
    EXPECT_EQ(CheckedRangeCount(1, 1), 1);
    EXPECT_EQ(CheckedRangeCount(10, 20), 11);
    EXPECT_EQ(CheckedRangeCount(0, INT64_MAX - 1), INT64_MAX);
    EXPECT_EQ(CheckedRangeCount(1, INT64_MAX), INT64_MAX);
    // Here last - first still fits and only the + 1 for the inclusive end overflows; in the next
    // line the subtraction itself does.
    EXPECT_FALSE(CheckedRangeCount(0, INT64_MAX));
    EXPECT_FALSE(CheckedRangeCount(INT64_MIN, INT64_MAX));
    // A last before the first is refused, although 4 - 5 + 1 would give a harmless looking 0.
    EXPECT_FALSE(CheckedRangeCount(5, 4));
}
