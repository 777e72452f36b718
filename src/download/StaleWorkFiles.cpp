#include "download/StaleWorkFiles.h"

#include "download/DownloadFolder.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

int RemoveStaleWorkFiles(const std::string& folder, std::chrono::seconds maxAge,
                         const std::set<std::string>& keep) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return 0; // no folder yet: nothing left behind either
    }
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!IsGivenWorkFileName(name) || keep.contains(name) || !entry.is_regular_file(error) ||
            entry.is_symlink(error)) {
            continue;
        }
        const auto written = entry.last_write_time(error);
        if (error || now - written < maxAge) {
            continue;
        }
        if (fs::remove(entry.path(), error)) {
            ++removed;
        }
    }
    return removed;
}
