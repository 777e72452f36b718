#pragma once

#include <cstdint>
#include <string>

// One server's settings as its Settings.ini keeps them: where to connect
// and how much of a group to fetch. The store reads and writes it whole,
// and the NNTP client is configured from it.
struct cServerSettings {
    static constexpr int32_t kDefaultPort = 119;
    static constexpr int32_t kDefaultFetchCount = 2500;

    std::string Host;
    int32_t Port = kDefaultPort;
    bool FetchLimit = true;
    int32_t FetchCount = kDefaultFetchCount;

    // From the texts the dialogs hold: a port or count that is not a number
    // takes its default ("abc" gives 119); no range is imposed ("-1" stays).
    static cServerSettings FromTexts(std::string host, const std::string& portText,
                                     bool fetchLimit = true,
                                     const std::string& countText = std::string());

    // Worth a connection attempt: a host, and a port of zero or more.
    bool Usable() const { return !Host.empty() && Port >= 0; }
};
