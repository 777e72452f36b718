#pragma once

#include <cstdint>
#include <span>

// Told of every run of decoded bytes a decoder writes into its file, with
// the file offset of the first: a check that keeps pace with the download
// (block CRCs for par2) sees the bytes as they are written, and nothing
// reads the file back. Parts may come in any order, so the runs do. Called
// on the decoder's thread; bytes past the file's end are never told.
//
// Written returns the CRC32 of the bytes: the observer takes CRCs of its
// own pieces anyway, and joining them costs next to nothing, so the decoder
// checks its article against that instead of passing over the bytes again.
class IDecodedBytesObserver {
  public:
    virtual ~IDecodedBytesObserver() = default;
    virtual uint32_t Written(int64_t offset, std::span<const unsigned char> bytes) = 0;
};
