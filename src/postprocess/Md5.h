#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using cMd5 = std::array<uint8_t, 16>;

// The MD5 of bytes (OpenSSL's), as par2 files name blocks and files by it.
cMd5 Md5Of(std::span<const uint8_t> bytes);

// An MD5 fed piece by piece: the first 16 KB of a file as they are written.
class TMd5 {
  public:
    TMd5();
    ~TMd5();
    TMd5(const TMd5&) = delete;
    TMd5& operator=(const TMd5&) = delete;

    void Add(std::span<const uint8_t> bytes);
    cMd5 Finish(); // the MD5 of everything added; starts afresh after it

  private:
    struct cState;
    cState* state_;
};
