#include "util/Utils.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <numeric>
#include <random>
#include <system_error>
#include <vector>

namespace {

constexpr int kUniqueNameCount = 10000;

// The locale's rendering of value with two decimals and its group separator:
// 1024.0 gives "1,024.00" under an English locale.
std::string FormatTwoDecimals(double value) {
    return QLocale().toString(value, 'f', 2).toStdString();
}

bool EntryExists(const std::string& path) {
    std::error_code ec;
    // symlink_status: a dangling link still occupies the name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace

std::string FormatSize(int64_t size) {
    if (size < 1024)
        return std::to_string(size) + " bytes";
    const std::string bytes = " (" + std::to_string(size) + " bytes)";
    if (size < 1048576)
        return FormatTwoDecimals(static_cast<double>(size) / 1024.0) + " KB" + bytes;
    return FormatTwoDecimals(static_cast<double>(size) / 1048576.0) + " MB" + bytes;
}

std::optional<std::string> GetUniqueFileName(const std::string& folder, const std::string& prefix,
                                             const std::string& extension) {
    // The numbers are tried in a random order without repeats, so a folder
    // where every name is taken ends the search after 10,000 looks instead of
    // drawing forever, and a free number is still picked uniformly.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::vector<int> numbers(kUniqueNameCount);
    std::iota(numbers.begin(), numbers.end(), 0);
    for (int i = 0; i < kUniqueNameCount; ++i) {
        std::uniform_int_distribution<int> pick(i, kUniqueNameCount - 1);
        std::swap(numbers[i], numbers[pick(generator)]);
        std::string name = folder + prefix + std::to_string(numbers[i]) + "." + extension;
        if (!EntryExists(name))
            return name;
    }
    return std::nullopt;
}

int32_t SafeStrToInt(const std::string& text, int32_t defaultValue) {
    // Accepts what a user or a file plausibly holds: leading blanks, an
    // optional sign, then decimal digits or hexadecimal after "0x", "0X" or
    // "$". Anything after the digits, or a value outside 32 bits, fails.
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest.front() == '$') {
        base = 16;
        rest.remove_prefix(1);
    }
    // from_chars would take a second sign here ("--5", "0x-5"); refuse it.
    if (rest.empty() || rest.front() == '-' || rest.front() == '+')
        return defaultValue;
    uint64_t magnitude = 0;
    const char* end = rest.data() + rest.size();
    const auto [ptr, ec] = std::from_chars(rest.data(), end, magnitude, base);
    if (ec != std::errc() || ptr != end)
        return defaultValue;
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    if (magnitude > limit)
        return defaultValue;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
}

int32_t CheckInRange(int32_t value, int32_t minimum, int32_t maximum, int32_t defaultValue) {
    // A membership test in the small-integer set 0..255: nothing outside it
    // is ever in range, whatever the bounds say.
    if (value < 0 || value > 255)
        return defaultValue;
    return minimum <= value && value <= maximum ? value : defaultValue;
}

std::string RemoveSpaces(const std::string& text) {
    // One pass left to right gives the same text as restarting the search
    // from the start after every replacement: the inserted space can never
    // be part of a new "%20".
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, "%20") == 0) {
            result += ' ';
            i += 3;
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::string OneLine(std::string_view text) {
    const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    while (!text.empty() && isLineEnd(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && isLineEnd(text.front()))
        text.remove_prefix(1);
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i])) {
            line += text[i];
        } else if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            line += ' '; // CR LF counts once
        }
    }
    return line;
}

int InvCharPos(char c, const std::string& text) {
    const size_t pos = text.rfind(c);
    return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

std::string StripFileExt(const std::string& name) {
    const int dot = InvCharPos('.', name);
    // A name without a dot has no extension to take away.
    if (dot == 0)
        return name;
    return name.substr(0, static_cast<size_t>(dot) - 1);
}

std::string StripBackSlash(const std::string& path) {
    if (!path.empty() && path.back() == kPathSeparator)
        return path.substr(0, path.size() - 1);
    return path;
}

std::string AddBackSlash(const std::string& path) {
    if (path.empty() || path.back() == kPathSeparator)
        return path;
    return path + kPathSeparator;
}

bool FolderExists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool SendToRecycleBin(const std::string& path) {
    if (path.empty())
        return false;
    // The trash lives in the user's data folder. Without that folder (a fresh
    // account, a server's root) Qt cannot set the trash up and moves the item
    // into "files/" of the current directory instead, reporting success.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return QFile::moveToTrash(QFile::decodeName(QByteArray::fromStdString(path)));
}

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (lower(tail[i]) != lower(ending[i])) {
            return false;
        }
    }
    return true;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}
