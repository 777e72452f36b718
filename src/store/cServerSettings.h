#pragma once

#include <cstdint>
#include <string>

// One server's settings as its Settings.ini keeps them: where and how to
// connect, and how much of a group to fetch. The store reads and writes it
// whole, and the NNTP client is configured from it. The password is never
// among them: it lives in the keyring, or for one run in the store's
// password cache.
struct cServerSettings {
    static constexpr int32_t kDefaultPort = 119;
    static constexpr int32_t kDefaultTlsPort = 563;
    static constexpr int32_t kDefaultFetchCount = 2500;
    // Connections a download or a header fetch opens to the server at once.
    static constexpr int32_t kDefaultConnections = 4;
    static constexpr int32_t kMinConnections = 1;
    static constexpr int32_t kMaxConnections = 50;
    // Servers are asked for an article a download's own server lacks level
    // by level, the lowest first.
    static constexpr int32_t kMinLevel = 0;
    static constexpr int32_t kMaxLevel = 99;

    std::string Host;
    int32_t Port = kDefaultPort;
    bool FetchLimit = true;
    int32_t FetchCount = kDefaultFetchCount;
    bool Tls = false;
    std::string User;               // empty: no account
    std::string TrustedFingerprint; // SHA-256, "AB:01:..."; empty: none
    int32_t Connections = kDefaultConnections;
    int32_t Level = kMinLevel;
    // Only for missing articles: never a download of its own, only what the
    // other servers lack (a "block" account).
    bool FillOnly = false;
    // Gigabytes the account may serve in all (0: no quota); what was served
    // is counted in the server's folder (FillQuota.h).
    int32_t QuotaGB = 0;

    // The port a server uses when Settings.ini names none.
    static int32_t DefaultPort(bool tls) { return tls ? kDefaultTlsPort : kDefaultPort; }

    // From the texts the dialogs hold: a port or count that is not a number
    // takes its default ("abc" gives 119); no range is imposed ("-1" stays).
    static cServerSettings FromTexts(std::string host, const std::string& portText,
                                     bool fetchLimit = true,
                                     const std::string& countText = std::string());

    // A connection count brought into the allowed range (a hand-edited
    // Settings.ini may hold anything).
    static int32_t ClampConnections(int32_t count) {
        return count < kMinConnections   ? kMinConnections
               : count > kMaxConnections ? kMaxConnections
                                         : count;
    }

    static int32_t ClampLevel(int32_t level) {
        return level < kMinLevel ? kMinLevel : level > kMaxLevel ? kMaxLevel : level;
    }

    // Worth a connection attempt: a host, and a port of zero or more.
    bool Usable() const { return !Host.empty() && Port >= 0; }
};
