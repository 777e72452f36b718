#pragma once

#include <cstddef>

// The loops behind YEncDecodeLine (Yenc.h), one per instruction set. Each
// decodes size characters of one line into out (room for size bytes) and
// returns the bytes written; a lone "=" at the end sets escaped. None reads
// or writes outside in[0, size) and out[0, size).

std::size_t YEncDecodePlain(const unsigned char* in, std::size_t size, unsigned char* out,
                            bool& escaped);
std::size_t YEncDecodeSse2(const unsigned char* in, std::size_t size, unsigned char* out,
                           bool& escaped);
std::size_t YEncDecodeAvx2(const unsigned char* in, std::size_t size, unsigned char* out,
                           bool& escaped);

// Whether the build holds the SIMD loops (x86-64 only), and whether the
// processor runs AVX2.
bool YEncSse2Built();
bool YEncAvx2Built();
bool YEncProcessorHasAvx2();
