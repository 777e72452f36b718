#pragma once

#include <cstddef>
#include <string>

// What decoding one file gave.
struct cUUDecodeResult {
    // The decoded file's full path; empty when the input holds no usable
    // "begin " line (nothing is written then).
    std::string Path;
    // Where the begin line's name puts it; differs from Path when a file of
    // that name was there already and a free name was taken instead.
    std::string PostedPath;
    // Why decoding failed, for the user: the input could not be read, the
    // output could not be written (with its path), or the begin line is the
    // input's last line. Empty on success. Nothing is left at Path then.
    std::string Error;

    bool Failed() const { return !Error.empty(); }
};

inline constexpr std::size_t kUUDecodeBlockSize = std::size_t{1} << 20;

// Decodes the uuencoded attachment of the text file at path into the same
// folder, under the name its begin line gives, or a free name beside it
// when a file has that name already (TDecodedFile::Commit). The input is read in blocks of
// blockSize bytes, so memory stays small whatever its size. The output is written under a temporary
// name and renamed when complete, so a failure never leaves a partial file looking finished.
cUUDecodeResult UUDecode2(const std::string& path, std::size_t blockSize = kUUDecodeBlockSize);
