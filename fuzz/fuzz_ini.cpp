// A settings file as the disk holds it, read through the ini layer.
#include "util/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file per process, overwritten by each input, so parallel fuzzers do not disturb each
    // other.
    static const std::string path = "/tmp/hz-fuzz-ini-" + std::to_string(getpid()) + ".ini";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Built only after the file is closed and therefore complete. No value is compared: the input
    // passes when parsing and the typed reads finish without a crash.
    const TIniFile ini(path);
    for (const char* section : {"Server", "x"}) {
        for (const char* key : {"Host", "FetchCount"}) {
            (void)ini.ReadString(section, key, "d");
            (void)ini.ReadInteger(section, key, 7);
            (void)ini.ReadBool(section, key, true);
        }
    }
    return 0;
}
