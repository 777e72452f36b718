#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small stateless helpers used everywhere. Paths use "/" as the separator;
// "folder" paths end in one.

inline constexpr char kPathSeparator = '/';

// "512 bytes", "1.50 KB (1536 bytes)", "5.00 MB (5242880 bytes)", with the
// user's locale's separators in the KB/MB figure.
std::string FormatSize(int64_t size);

// A free name folder + prefix + N + "." + extension with N in 0..9999, or
// nothing when every one of the 10,000 names is taken.
std::optional<std::string> GetUniqueFileName(const std::string& folder, const std::string& prefix,
                                             const std::string& extension);

int32_t SafeStrToInt(const std::string& text, int32_t defaultValue);
int32_t CheckInRange(int32_t value, int32_t minimum, int32_t maximum, int32_t defaultValue);
std::string RemoveSpaces(const std::string& text);
// A server's text as one line for the user (a status bar, a box, a report
// line): line ends at either end dropped, any inside turned into a space.
// "411 No such group\r\n" -> "411 No such group"; "400 a\r\nb" -> "400 a b".
std::string OneLine(std::string_view text);
// Whether text ends in ending, ASCII letters in any case:
// ("holiday.PART01.RAR", ".rar") -> true.
bool EndsWithNoCase(std::string_view text, std::string_view ending);
// text in single quotes, every single quote inside doubled: it's -> 'it''s'.
std::string Quoted(const std::string& text);
int InvCharPos(char c, const std::string& text); // 1-based, 0 when absent
std::string StripFileExt(const std::string& name);
std::string StripBackSlash(const std::string& path);
std::string AddBackSlash(const std::string& path);
bool FolderExists(const std::string& path);
// Moves a file or folder to the desktop trash, where the user can restore
// it; no prompt. Returns whether the move happened.
bool SendToRecycleBin(const std::string& path);

inline int32_t IIFI(bool flag, int32_t a, int32_t b) {
    return flag ? a : b;
}
inline std::string IIFS(bool flag, const std::string& a, const std::string& b) {
    return flag ? a : b;
}
