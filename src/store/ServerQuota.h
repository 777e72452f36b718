#pragma once

#include <cstdint>
#include <string>

class TServerStore;

// What a server with a quota (a "block" account) served, counted down across
// runs in a small file of its folder, "QuotaUsed.txt": one decimal number of
// bytes. A missing or unreadable file reads as nothing served.
int64_t ReadQuotaUsed(const TServerStore& store, const std::string& server);
// Adds bytes to what is stored; false when the file cannot be written.
bool AddQuotaUsed(const TServerStore& store, const std::string& server, int64_t bytes);
// The quota in bytes (QuotaGB gigabytes of 2^30 bytes); 0 for none.
int64_t QuotaBytes(int32_t quotaGB);
