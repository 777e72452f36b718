#pragma once

#include <cstdint>
#include <span>

// Told of every run of decoded bytes a decoder writes into its file, with
// the file offset of the first: a check that keeps pace with the download
// (block CRCs for par2) sees the bytes while they are still in cache, and
// nothing reads the file back. Parts may come in any order, so the runs do.
// Called on the decoder's thread; runs past the file's end are never told.
class IDecodedBytesObserver {
  public:
    virtual ~IDecodedBytesObserver() = default;
    virtual void Written(int64_t offset, std::span<const unsigned char> bytes) = 0;
};
