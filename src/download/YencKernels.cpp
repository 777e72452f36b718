#include "download/YencKernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HZ_YENC_X86 1
#include <immintrin.h>
#endif

namespace {

// The character after "=" stands for its value - 106, any other for its
// value - 42 (both modulo 256).
constexpr unsigned char kOffset = 42;
constexpr unsigned char kEscapedOffset = 106;

// Finishes a line one character at a time from in[i], out[o].
std::size_t DecodeRest(const unsigned char* in, std::size_t i, std::size_t size, unsigned char* out,
                       std::size_t o, bool& escaped) {
    while (i < size) {
        const unsigned char c = in[i];
        if (c != '=') {
            out[o++] = static_cast<unsigned char>(c - kOffset);
            ++i;
        } else if (i + 1 < size) {
            out[o++] = static_cast<unsigned char>(in[i + 1] - kEscapedOffset);
            i += 2;
        } else {
            escaped = true;
            ++i;
        }
    }
    return o;
}

} // namespace

std::size_t YEncDecodePlain(const unsigned char* in, std::size_t size, unsigned char* out,
                            bool& escaped) {
    return DecodeRest(in, 0, size, out, 0, escaped);
}

#ifdef HZ_YENC_X86

// The SIMD loops take a block of characters; without an "=" in it the whole
// block is decoded at once. Otherwise the block is still stored whole, but
// only the characters before the "=" are kept (the next store overwrites
// the rest), the escaped pair is decoded on its own, and the next block
// starts right after it. Every store lands at or before the input position
// it came from, so out never needs more room than the line's length.

std::size_t YEncDecodeSse2(const unsigned char* in, std::size_t size, unsigned char* out,
                           bool& escaped) {
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i offset = _mm_set1_epi8(static_cast<char>(kOffset));
    std::size_t i = 0;
    std::size_t o = 0;
    while (i + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const unsigned mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, equals)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), _mm_sub_epi8(block, offset));
        if (mask == 0) {
            i += 16;
            o += 16;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
        i += at;
        o += at;
        if (i + 1 >= size) {
            escaped = true;
            return o;
        }
        out[o++] = static_cast<unsigned char>(in[i + 1] - kEscapedOffset);
        i += 2;
    }
    return DecodeRest(in, i, size, out, o, escaped);
}

__attribute__((target("avx2"))) std::size_t
YEncDecodeAvx2(const unsigned char* in, std::size_t size, unsigned char* out, bool& escaped) {
    const __m256i equals = _mm256_set1_epi8('=');
    const __m256i offset = _mm256_set1_epi8(static_cast<char>(kOffset));
    std::size_t i = 0;
    std::size_t o = 0;
    while (i + 32 <= size) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const unsigned mask =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, equals)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + o), _mm256_sub_epi8(block, offset));
        if (mask == 0) {
            i += 32;
            o += 32;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
        i += at;
        o += at;
        if (i + 1 >= size) {
            escaped = true;
            return o;
        }
        out[o++] = static_cast<unsigned char>(in[i + 1] - kEscapedOffset);
        i += 2;
    }
    // The rest of the line, 16 characters at a time where it can.
    bool restEscaped = false;
    const std::size_t rest = YEncDecodeSse2(in + i, size - i, out + o, restEscaped);
    escaped = escaped || restEscaped;
    return o + rest;
}

bool YEncSse2Built() {
    return true;
}

bool YEncAvx2Built() {
    return true;
}

bool YEncProcessorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#else

std::size_t YEncDecodeSse2(const unsigned char* in, std::size_t size, unsigned char* out,
                           bool& escaped) {
    return YEncDecodePlain(in, size, out, escaped);
}

std::size_t YEncDecodeAvx2(const unsigned char* in, std::size_t size, unsigned char* out,
                           bool& escaped) {
    return YEncDecodePlain(in, size, out, escaped);
}

bool YEncSse2Built() {
    return false;
}

bool YEncAvx2Built() {
    return false;
}

bool YEncProcessorHasAvx2() {
    return false;
}

#endif
