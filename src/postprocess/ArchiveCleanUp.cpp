/*
 * Deletes a job's archive volumes and par2 files by name and reports what went and what could not.
 * Each name is checked as text first and then on disk, and one that fails is reported without
 * stopping the rest.
 */
#include "postprocess/ArchiveCleanUp.h"

#include <set>
#include <sys/stat.h>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// A NUL byte is refused because the system calls would take the name to end there, and so act on
// another file.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

cCleanUpResult CleanUpAfterSuccess(const cCleanUpInput& input) {
    cCleanUpResult result;
    if (input.Keep)
        return result;
    // A set, so a name listed twice is handled once.
    std::set<std::string> names(input.Par2Files.begin(), input.Par2Files.end());
    for (const cArchiveSet& set : input.Sets)
        names.insert(set.Volumes.begin(), set.Volumes.end());
    for (const std::string& name : names) {
        if (!PlainName(name)) {
            result.Errors.push_back("not deleted: " + name + " is not a file name");
            continue;
        }
        fs::path path = input.Folder / name;
        // lstat looks at the link itself; stat would follow it and report the target as a regular
        // file.
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            continue; // gone already: nothing to do
        if (!S_ISREG(info.st_mode)) {
            result.Errors.push_back("not deleted: " + name + " is not a plain file");
            continue;
        }
        std::error_code error;
        if (fs::remove(path, error))
            result.Deleted.push_back(name);
        else
            result.Errors.push_back("cannot delete " + name + ": " + error.message());
    }
    return result;
}

std::vector<std::string> Par2FileNames(std::span<const std::string> fileNames) {
    std::vector<std::string> par2;
    for (const std::string& name : fileNames) {
        // Leaves out a bare ".par2", which has nothing before the extension.
        if (name.size() <= 5)
            continue;
        std::string tail = name.substr(name.size() - 5);
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (tail == ".par2")
            par2.push_back(name);
    }
    return par2;
}
