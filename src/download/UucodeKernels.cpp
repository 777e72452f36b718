#include "download/UucodeKernels.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace {

// Six bits per character: "`" and " " are 0, "!" to "_" 1 to 63, anything
// else 63 (all bits set).
__attribute__((target("ssse3"))) inline __m128i Values(__m128i chars) {
    const __m128i v = _mm_sub_epi8(chars, _mm_set1_epi8(32));
    const __m128i valid = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(64)), v);
    const __m128i six = _mm_and_si128(v, _mm_set1_epi8(63));
    return _mm_or_si128(six, _mm_andnot_si128(valid, _mm_set1_epi8(63)));
}

// 16 characters to 12 bytes (the last 4 of the 16 stored are rubbish): each
// group of four 6-bit values a b c d becomes the 24 bits abcd, high byte
// first.
__attribute__((target("ssse3"))) inline __m128i Pack(__m128i values) {
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    return _mm_shuffle_epi8(groups,
                            _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

__attribute__((target("ssse3"))) void DecodeFullLine(const unsigned char* chars,
                                                     unsigned char* out) {
    for (int block = 0; block < 3; ++block) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * block));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12 * block), Pack(Values(c)));
    }
    // Characters 44 to 59 give bytes 33 to 44; only the last 12 are new,
    // and a full store would run past the 45 bytes.
    alignas(16) unsigned char last[16];
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 44));
    _mm_store_si128(reinterpret_cast<__m128i*>(last), Pack(Values(c)));
    std::memcpy(out + 33, last, 12);
}

} // namespace

bool UUDecodeFullLineSimd(const unsigned char* chars, unsigned char* out) {
    static const bool has = __builtin_cpu_supports("ssse3");
    if (!has) {
        return false;
    }
    DecodeFullLine(chars, out);
    return true;
}

#else

bool UUDecodeFullLineSimd(const unsigned char*, unsigned char*) {
    return false;
}

#endif
