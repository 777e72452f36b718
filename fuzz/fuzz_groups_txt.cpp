// A server's stored group list as the disk holds it.
#include "store/TServerStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps fuzzers running side by side out of each other's folder.
    static const std::string work = "/tmp/hz-fuzz-store-" + std::to_string(getpid()) + "/";
    static TServerStore store(work);
    // Runs once, on the first input; later inputs reuse the server and only replace its group
    // list.
    static const bool made = [] {
        std::filesystem::create_directories(work);
        return static_cast<bool>(store.CreateServer("s", "h.example", "119"));
    }();
    if (!made) {
        std::abort();
    }
    std::FILE* file = std::fopen(store.GetGroupListFile("s").c_str(), "wb");
    if (!file) {
        std::abort();
    }
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes, so the load below sees the whole input.
    std::fclose(file);
    for (const std::string& group : store.LoadGroupList("s")) {
        if (group.find_first_of("\r\n") != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
