#include "download/StaleWorkFiles.h"

#include "download/DownloadFolder.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

// prefix, then one or more digits, then suffix, and nothing else.
bool Matches(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsWorkFileName(std::string_view name) {
    // Stricter than IsDownloadWorkFile (any ".uue"): what is deleted unasked
    // must be exactly a name the program gives.
    return Matches(name, kScratchFilePrefix, std::string(".") + kScratchFileExtension) ||
           Matches(name, ".hzdecode", ".tmp");
}

} // namespace

int RemoveStaleWorkFiles(const std::string& folder, std::chrono::seconds maxAge) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return 0; // no folder yet: nothing left behind either
    }
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const fs::directory_entry& entry : entries) {
        if (!IsWorkFileName(entry.path().filename().string()) || !entry.is_regular_file(error) ||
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
