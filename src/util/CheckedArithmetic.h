#pragma once

#include <cstdint>
#include <optional>

// Arithmetic on numbers that came from outside (a server's article numbers,
// a file's byte counts, offsets and dates): each step says by its result
// whether it stayed in range, so the code past the border works on values
// known to be sound. A nullopt is an overflow: the caller treats the input
// as damaged, never as a number that wrapped.
//
//   CheckedAdd<int64_t>(INT64_MAX, 1)      -> nullopt
//   CheckedSub<uint64_t>(3, 5)             -> nullopt
//   CheckedMul<uint64_t>(1u << 20, 1 << 20) -> 1099511627776
namespace hz {

template <typename T> std::optional<T> CheckedAdd(T a, T b) {
    T sum;
    if (__builtin_add_overflow(a, b, &sum))
        return std::nullopt;
    return sum;
}

template <typename T> std::optional<T> CheckedSub(T a, T b) {
    T difference;
    if (__builtin_sub_overflow(a, b, &difference))
        return std::nullopt;
    return difference;
}

template <typename T> std::optional<T> CheckedMul(T a, T b) {
    T product;
    if (__builtin_mul_overflow(a, b, &product))
        return std::nullopt;
    return product;
}

// The count of numbers first..last (both included), or nullopt when last is
// below first or the count does not fit: 1..INT64_MAX has INT64_MAX numbers,
// INT64_MIN..INT64_MAX has one too many.
inline std::optional<int64_t> CheckedRangeCount(int64_t first, int64_t last) {
    if (last < first)
        return std::nullopt;
    const auto span = CheckedSub(last, first);
    if (!span)
        return std::nullopt;
    return CheckedAdd<int64_t>(*span, 1);
}

} // namespace hz
