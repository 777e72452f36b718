#pragma once

#include <fstream>
#include <string>

// A figure of this process from /proc/self/status in KiB ("VmRSS", the
// resident memory now; "VmHWM", its peak); 0 when not listed.
inline long long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stoll(line.substr(prefix.size()));
        }
    }
    return 0;
}
