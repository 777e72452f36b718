/*
 * Lists, measures, renames and deletes what lies in the download folder, while keeping the
 * program's own work files out of sight. The name tests at the top decide what counts as a
 * download; the listing and look-up functions apply them before they ask the file system for size
 * and date. Folder arguments are joined to names directly, so they must end in "/". Deleting and
 * renaming return an empty string on success and a message for the user otherwise.
 */
#include "download/DownloadFolder.h"

#include "util/CheckedArithmetic.h"
#include "util/Utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace {

// A decoder's temporary file is named prefix, digits, suffix. DecoderTempFileName builds such
// names and the tests below recognise them, so both must use these constants.
constexpr std::string_view kDecoderTempPrefix = ".hzdecode";
constexpr std::string_view kDecoderTempSuffix = ".tmp";

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        // Only ASCII letters are folded, independent of the locale; the bytes of UTF-8 characters
        // are compared as they are.
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(tail[i]) != lower(ending[i])) {
            return false;
        }
    }
    return true;
}

bool IsDecoderTempName(std::string_view name) {
    // The "<=" demands at least one digit: ".hzdecode.tmp" is exactly prefix plus suffix, 9 + 4 =
    // 13 characters, and is rejected, while ".hzdecode7.tmp" leaves "7" and passes.
    if (name.size() <= kDecoderTempPrefix.size() + kDecoderTempSuffix.size() ||
        !name.starts_with(kDecoderTempPrefix) || !name.ends_with(kDecoderTempSuffix)) {
        return false;
    }
    const std::string_view number =
        name.substr(kDecoderTempPrefix.size(),
                    name.size() - kDecoderTempPrefix.size() - kDecoderTempSuffix.size());
    return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// The leading dot rules out ".", ".." and hidden files, decoder files among them; the last test is
// what catches scratch files with a visible name.
bool IsListed(std::string_view name) {
    return !name.empty() && name.front() != '.' && !IsDownloadWorkFile(name);
}

std::optional<cDownloadedFile> Stat(const std::string& path, std::string_view name) {
    struct stat info {};
    // stat follows links, so a link to a regular file is listed with its target's size and date,
    // and a dangling link is not listed.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // Whole seconds and the nanosecond rest become milliseconds: 5 s and 250000000 ns give 5250.
    const int64_t msecs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 +
                          static_cast<int64_t>(info.st_mtim.tv_nsec) / 1000000;
    return cDownloadedFile{std::string(name), static_cast<int64_t>(info.st_size),
                           EpochMSecsToDateTime(msecs)};
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

// n must not be negative: a minus sign is not a digit, so the name would not be recognised as a
// work file later.
std::string DecoderTempFileName(int n) {
    return std::string(kDecoderTempPrefix) + std::to_string(n) + std::string(kDecoderTempSuffix);
}

namespace {

// prefix + one or more digits + suffix.
bool IsNumberedName(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The length test also keeps the subtraction below from wrapping around when prefix and suffix
    // overlap in a short name.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// Matches only the exact numbered patterns, in their exact letter case; IsDownloadWorkFile is
// wider and takes any name with the scratch extension.
bool IsGivenWorkFileName(std::string_view name) {
    return IsScratchFileName(name) || IsNumberedName(name, kDecoderTempPrefix, kDecoderTempSuffix);
}

bool IsScratchFileName(std::string_view name) {
    return IsNumberedName(name, kScratchFilePrefix, std::string(".") + kScratchFileExtension);
}

// The underscore breaks the pattern at its first character: ".hzdecode7.tmp" becomes
// "_.hzdecode7.tmp", which no longer starts with the decoder prefix. Other names come back
// unchanged.
std::string AvoidWorkFileName(std::string name) {
    return IsGivenWorkFileName(name) ? "_" + name : name;
}

bool IsDownloadWorkFile(std::string_view name) {
    return EndsWithIgnoringCase(name, std::string(".") + kScratchFileExtension) ||
           IsDecoderTempName(name);
}

std::optional<cDownloadedFile> LookUpDownloadedFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Without a slash the whole path is the name; a path ending in "/" gives an empty name, which
    // IsListed refuses.
    const std::string_view name =
        std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!IsListed(name)) {
        return std::nullopt;
    }
    return Stat(path, name);
}

// A folder that cannot be opened gives the same empty list as one without downloads. The order is
// that of readdir, unsorted.
std::vector<cDownloadedFile> ListDownloadFolder(const std::string& folder) {
    std::vector<cDownloadedFile> files;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return files;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!IsListed(name)) {
            continue;
        }
        // A file that vanished since readdir, or an entry that is not a regular file, is left out
        // without an error.
        if (std::optional<cDownloadedFile> file = Stat(folder + std::string(name), name)) {
            files.push_back(std::move(*file));
        }
    }
    return files;
}

namespace {

// The downloads below a folder, its folders' too; links are not followed,
// and what cannot be read adds nothing.
int64_t FolderSize(const std::string& path) {
    int64_t size = 0;
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(
        path, std::filesystem::directory_options::skip_permission_denied, error);
    // An error while advancing ends the walk, and the sum reached so far is returned.
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        // is_regular_file looks through links, so the separate link test is needed to leave them
        // out. IsListed sees only the file's own name, not the folders above it.
        if (it->is_regular_file(statError) && !it->is_symlink(statError) && IsListed(name)) {
            const auto bytes = it->file_size(statError);
            if (!statError) {
                // A sum that would overflow leaves the total as it was instead of wrapping to a
                // negative size.
                size = hz::CheckedAdd<int64_t>(size, static_cast<int64_t>(bytes)).value_or(size);
            }
        }
    }
    return size;
}

// lstat does not follow links, so a link to a folder is not taken for a folder. Each call walks
// the whole tree below path to get the size, which can take long for large folders.
std::optional<cDownloadedFile> StatFolder(const std::string& path, std::string_view name) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    const int64_t msecs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 +
                          static_cast<int64_t>(info.st_mtim.tv_nsec) / 1000000;
    return cDownloadedFile{std::string(name), FolderSize(path), EpochMSecsToDateTime(msecs), true};
}

} // namespace

// Files come first, then folders, from two passes over the directory. StatFolder refuses whatever
// is not a real folder, so no file appears twice; a link to a folder appears in neither pass.
std::vector<cDownloadedFile> ListDownloadFolderEntries(const std::string& folder) {
    std::vector<cDownloadedFile> entries = ListDownloadFolder(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return entries;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.') {
            continue; // ".", ".." and hidden folders
        }
        if (std::optional<cDownloadedFile> sub = StatFolder(folder + std::string(name), name)) {
            entries.push_back(std::move(*sub));
        }
    }
    return entries;
}

std::optional<cDownloadedFile> LookUpDownloadedFolder(const std::string& path) {
    std::string trimmed = path;
    // "/dl/job//" is cut to "/dl/job" so that the name is "job". A lone "/" is kept, yields an
    // empty name and gives no result.
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::size_t slash = trimmed.rfind('/');
    const std::string name = trimmed.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name.front() == '.') {
        return std::nullopt;
    }
    return StatFolder(trimmed, name);
}

namespace {

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

} // namespace

// A folder that is already gone counts as deleted. The type is checked with lstat first, so a file
// or a link of that name gives an error and is left alone.
std::string DeleteDownloadedFolder(const std::string& folder, const std::string& name) {
    struct stat info {};
    if (::lstat((folder + name).c_str(), &info) != 0) {
        return errno == ENOENT ? std::string()
                               : "Unable to delete " + name + ": " + ErrorText(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "Unable to delete " + name + ": " + ErrorText(ENOTDIR);
    }
    std::error_code error;
    // When this fails midway, what was removed up to then stays removed.
    std::filesystem::remove_all(folder + name, error);
    return error ? "Unable to delete " + name + ": " + error.message() : std::string();
}

// As with folders, a file that no longer exists counts as deleted.
std::string DeleteDownloadedFile(const std::string& folder, const std::string& name) {
    if (::unlink((folder + name).c_str()) != 0 && errno != ENOENT) {
        return "Unable to delete " + name + ": " + ErrorText(errno);
    }
    return {};
}

// The number goes before the last extension: "a.tar.gz" with 2 gives "a.tar (2).gz", "notes" gives
// "notes (2)" and ".profile" gives ".profile (2)".
std::string NumberedFileName(const std::string& name, int n) {
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    const std::size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, at) + " (" + std::to_string(n) + ")" + name.substr(at);
}

namespace {

std::string NameOf(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

} // namespace

// Empty when the file got its posted path; otherwise a clause without capital or full stop, which
// FileDecodedText builds into its sentence.
std::string TakenNameNote(const std::string& postedPath, const std::string& path) {
    if (path == postedPath) {
        return {};
    }
    return "written as " + Quoted(NameOf(path)) + ", since " + Quoted(NameOf(postedPath)) +
           " is already in the download folder";
}

std::string FileDecodedText(const std::string& postedPath, const std::string& path) {
    const std::string note = TakenNameNote(postedPath, path);
    return note.empty() ? "File decoded." : "File decoded, " + note + ".";
}

// Returns 0 or an errno value. EEXIST means that the target name is taken and both files are as
// they were.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these two errors mean that the call itself is not supported; others, a taken name
    // included, are final answers.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without that flag: a hard link fails on a taken name
    // just as atomically; one without hard links gets a look, then a rename.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) {
        return EEXIST;
    }
    struct stat existing {};
    // lstat also finds a dangling link, so that counts as a taken name too.
    if (::lstat(to.c_str(), &existing) == 0) {
        return EEXIST;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::optional<int64_t> FreeBytesInFolder(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Blocks available to ordinary users times the block size: 1000 blocks of 4096 bytes give
    // 4096000. A product too large for the type is reported as INT64_MAX.
    const std::optional<uint64_t> bytes = hz::CheckedMul<uint64_t>(info.f_bavail, info.f_frsize);
    return static_cast<int64_t>(
        std::min<uint64_t>(bytes.value_or(UINT64_MAX), static_cast<uint64_t>(INT64_MAX)));
}

std::string RenameDownloadedFile(const std::string& folder, const std::string& oldName,
                                 const std::string& newName) {
    // A "/" would move the file into another folder instead of renaming it.
    if (newName.empty() || newName == "." || newName == ".." ||
        newName.find('/') != std::string::npos) {
        return "Unable to rename " + oldName + " to \"" + newName +
               "\": a file name cannot be empty or contain \"/\"";
    }
    // An existing file of the new name is an error, not a file silently lost.
    if (const int error = RenameNoReplace(folder + oldName, folder + newName); error != 0) {
        // Renaming a file to the name it already has ends here as well, since that name is taken.
        return "Unable to rename " + oldName + " to " + newName + ": " + ErrorText(error);
    }
    return {};
}
