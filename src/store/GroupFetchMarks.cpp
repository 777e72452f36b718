/*
 * Keeps a group's two fetch marks as text in an ini file in the group's folder. Reading reports no
 * failure: an unusable value counts as 0, the same as before a first fetch. Writing and removing
 * return false and put the reason in message.
 */
#include "store/GroupFetchMarks.h"

#include "util/IniFile.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kSection = "Fetch";

std::string MarksFile(const std::string& groupFolder) {
    return (std::filesystem::path(groupFolder) / "FetchMarks.ini").string();
}

// Article numbers take 64 bits, more than the ini file's integers; a text
// that is not a number, or is negative, reads as 0.
int64_t ReadArticle(const TIniFile& ini, const char* key) {
    const std::string text = ini.ReadString(kSection, key, "0");
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so the end is tested too: "12x"
    // gives 0 and not 12, as does a number past 64 bits.
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

} // namespace

cFetchMarks ReadFetchMarks(const std::string& groupFolder) {
    const TIniFile ini(MarksFile(groupFolder));
    return {ReadArticle(ini, "Previous"), ReadArticle(ini, "Latest")};
}

bool WriteFetchMarks(const std::string& groupFolder, const cFetchMarks& marks,
                     std::string& message) {
    TIniFile ini(MarksFile(groupFolder));
    ini.BeginUpdate();
    ini.WriteString(kSection, "Previous", std::to_string(marks.Previous));
    ini.WriteString(kSection, "Latest", std::to_string(marks.Latest));
    if (!ini.EndUpdate()) {
        message = ini.LastError();
        return false;
    }
    return true;
}

bool RemoveFetchMarks(const std::string& groupFolder, std::string& message) {
    std::error_code error;
    std::filesystem::remove(MarksFile(groupFolder), error);
    // A file that was not there is no error, so removing twice succeeds.
    if (error) {
        message = "Unable to delete " + MarksFile(groupFolder) + ": " + error.message();
        return false;
    }
    return true;
}
