#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The hash the candidate index files a (template, part count) key under.
// Every part of every post is hashed, so it is a multiply-and-fold over
// sixteen bytes at a time: a template of a few dozen bytes costs four
// multiplications, where a general string hash chains three per eight bytes.
namespace template_key_hash {

template <class Word> inline uint64_t Load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high and low halves of the full product, folded together.
inline uint64_t Fold(uint64_t x, uint64_t y) {
    const unsigned __int128 product = static_cast<unsigned __int128>(x) * y;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

} // namespace template_key_hash

inline size_t TemplateKeyHash(std::string_view templ, int32_t partCount) {
    using template_key_hash::Fold;
    using template_key_hash::Load;
    constexpr uint64_t kSeed = 0xa0761d6478bd642fULL;
    constexpr uint64_t kMix = 0xe7037ed1a0b428dbULL;
    const char* p = templ.data();
    size_t n = templ.size();
    uint64_t h = kSeed ^ static_cast<uint32_t>(partCount);
    uint64_t a = 0;
    uint64_t b = 0;
    if (n > 16) {
        for (; n > 16; p += 16, n -= 16) {
            h = Fold(Load<uint64_t>(p) ^ kMix, Load<uint64_t>(p + 8) ^ h);
        }
        // The last sixteen bytes, overlapping what was read before.
        a = Load<uint64_t>(p + n - 16);
        b = Load<uint64_t>(p + n - 8);
    } else if (n >= 8) {
        a = Load<uint64_t>(p);
        b = Load<uint64_t>(p + n - 8);
    } else if (n >= 4) {
        a = Load<uint32_t>(p);
        b = Load<uint32_t>(p + n - 4);
    } else if (n > 0) {
        a = static_cast<uint64_t>(static_cast<uint8_t>(p[0])) << 16 |
            static_cast<uint64_t>(static_cast<uint8_t>(p[n / 2])) << 8 |
            static_cast<uint8_t>(p[n - 1]);
    }
    return Fold(kMix ^ templ.size(), Fold(a ^ kMix, b ^ h));
}
