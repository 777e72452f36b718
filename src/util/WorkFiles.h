#pragma once

#include <string>
#include <string_view>

// The files the program keeps in the download folder only while it works
// on a binary:
//   "dnl4711.uue"       the joined bodies of a uuencoded binary (scratch)
//   ".hzdecode12.tmp"   a decoded file being written, renamed when done
// Windows that list the folder hide them, and a decoded file never takes
// one of these names, so deleting a work file never deletes a download.

// Whether name (without folder) is a work file's name.
bool IsWorkFileName(std::string_view name);

// The name a decoded file gets for a posted name that is already safe
// (no folder): the same, unless it is a work file's name, which gets a
// "_" in front ("dnl4711.uue" -> "_dnl4711.uue").
std::string AvoidWorkFileName(std::string name);

// The prefix and extension of the two kinds, for the code creating them.
inline constexpr const char* kScratchPrefix = "dnl";
inline constexpr const char* kScratchExtension = "uue";
inline constexpr const char* kDecodingPrefix = ".hzdecode";
inline constexpr const char* kDecodingExtension = "tmp";
