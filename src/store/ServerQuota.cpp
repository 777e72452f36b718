/*
 * Keeps each server's running byte total as a text number, read, added to and rewritten whole; an
 * invalid name never becomes a path.
 */
#include "store/ServerQuota.h"

#include "store/TServerStore.h"
#include "util/CheckedArithmetic.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

std::string QuotaFile(const TServerStore& store, const std::string& server) {
    return store.GetServerFolder(server) + "QuotaUsed.txt";
}

} // namespace

int64_t ReadQuotaUsed(const TServerStore& store, const std::string& server) {
    if (!TServerStore::IsValidName(server)) {
        return 0;
    }
    std::ifstream in(QuotaFile(store, server));
    std::string text;
    std::getline(in, text);
    int64_t used = 0;
    // Digits before other text still count, so "123abc" reads as 123; an empty or overflowing
    // number gives 0.
    const auto [stop, fault] = std::from_chars(text.data(), text.data() + text.size(), used);
    return fault == std::errc() && used > 0 ? used : 0;
}

bool AddQuotaUsed(const TServerStore& store, const std::string& server, int64_t bytes) {
    if (!TServerStore::IsValidName(server) || bytes <= 0) {
        return bytes == 0;
    }
    // A sum past the maximum stays there; wrapped negative, it would read back as 0.
    const int64_t total = hz::CheckedAdd(ReadQuotaUsed(store, server), bytes)
                              .value_or(std::numeric_limits<int64_t>::max());
    std::ofstream out(QuotaFile(store, server), std::ios::trunc);
    out << total << '\n';
    return static_cast<bool>(out.flush());
}

int64_t QuotaBytes(int32_t quotaGB) {
    if (quotaGB <= 0) {
        return 0;
    }
    // Widened first: 2 gives 2147483648, and the largest int32_t stays below 2^61.
    return hz::CheckedMul(int64_t{quotaGB}, int64_t{1} << 30).value_or(0);
}
