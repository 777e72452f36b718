#include "download/StaleWorkFiles.h"

#include "download/DownloadFolder.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The given work files in folder older than maxAge, but those keep names
// (by their path below the download folder: prefix + name); with descend,
// those in its folders too (a job decodes into a folder of its own), one
// level deep.
int RemoveIn(const fs::path& folder, const std::string& prefix, std::chrono::seconds maxAge,
             bool descend, const std::set<std::string>& keep) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return 0; // no folder yet: nothing left behind either
    }
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (descend && entry.is_directory(error) && !entry.is_symlink(error)) {
            removed += RemoveIn(entry.path(), prefix + name + "/", maxAge, false, keep);
            continue;
        }
        if (!IsGivenWorkFileName(name) || keep.contains(prefix + name) ||
            !entry.is_regular_file(error) || entry.is_symlink(error)) {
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

} // namespace

int RemoveStaleWorkFiles(const std::string& folder, std::chrono::seconds maxAge,
                         const std::set<std::string>& keep) {
    return RemoveIn(folder, {}, maxAge, true, keep);
}
