#pragma once

#include <string>
#include <string_view>

// Whether data starts with the gzip magic bytes 1f 8b.
bool IsGzip(std::string_view data);

// Unpacks a gzip stream (several members one after another, as gzip
// allows). An NZB file of a large binary is a few megabytes; more than
// 256 MB unpacked is taken for a bomb and refused. False with error set on
// a damaged or truncated stream.
bool Gunzip(std::string_view data, std::string& out, std::string& error);
