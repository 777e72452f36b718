/*
 * Plans and carries out renames that give downloaded files the names a par2 set records for them.
 * Planning matches a file by length and the MD5 of its first 16 KB, then drops it from the plan if
 * the match is ambiguous or the name is refused or taken. Applying is a separate step that works
 * on the finished plan, so the disk may have changed in between and each rename checks again.
 */
#include "postprocess/Par2NameRestore.h"

#include "util/Utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

namespace {

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as holding the
// name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string KeepsItsName(const std::string& posted) {
    return Quoted(posted) + " keeps its posted name: ";
}

} // namespace

// The pointers returned point into set.Files, so they are usable only while the set lives and
// keeps those entries.
std::vector<const cPar2File*> Par2FilesMatching(const cPar2Set& set, uint64_t length,
                                                const cMd5& md5Of16k) {
    std::vector<const cPar2File*> matching;
    for (const auto& [id, file] : set.Files) {
        if (file.Length == length && file.Md5Of16k == md5Of16k) {
            matching.push_back(&file);
        }
    }
    return matching;
}

cNameRestore PlanNameRestore(const std::string& folder, std::span<const cPostedFile> files,
                             const cPar2Set& set) {
    cNameRestore plan;
    std::set<std::string> claimed; // names the renames so far give
    for (const cPostedFile& posted : files) {
        const std::vector<const cPar2File*> matching =
            Par2FilesMatching(set, posted.Length, posted.Md5Of16k);
        if (matching.empty()) {
            continue;
        }
        bool postedAsOne = false;
        // All matches are looked at before ambiguity is judged: a file posted under any one of the
        // matching names is already right, even when two files of the set are alike.
        for (const cPar2File* file : matching) {
            postedAsOne = postedAsOne || file->Name == posted.Name;
        }
        if (postedAsOne) {
            continue;
        }
        if (matching.size() > 1) {
            plan.Reasons.push_back(KeepsItsName(posted.Name) + std::to_string(matching.size()) +
                                   " files of the par2 set begin alike and are as long");
            continue;
        }
        const cPar2File& file = *matching.front();
        // Checked here too: a set read elsewhere may not have judged its names.
        const std::string refusal =
            file.NameRefusal.empty() ? Par2NameRefusal(file.Name) : file.NameRefusal;
        if (!refusal.empty()) {
            plan.Reasons.push_back(KeepsItsName(posted.Name) + "the par2 set's name for it is " +
                                   refusal);
            continue;
        }
        // The folder is looked at as it is before any rename. If "a" should become "b" and "b"
        // should become "a", both names exist and both files stay as they are.
        if (claimed.contains(file.Name) || Exists(InFolder(folder, file.Name))) {
            plan.Reasons.push_back(KeepsItsName(posted.Name) + "its par2 name " +
                                   Quoted(file.Name) + " is taken");
            continue;
        }
        claimed.insert(file.Name);
        plan.Renames.push_back({posted.Name, file.Name});
    }
    return plan;
}

std::vector<std::string> ApplyRenames(const std::string& folder, std::span<const cRename> renames) {
    std::vector<std::string> failures;
    for (const cRename& rename : renames) {
        const std::string from = InFolder(folder, rename.From);
        const std::string to = InFolder(folder, rename.To);
        // RENAME_NOREPLACE makes the kernel test and rename in one step, so a file that appeared
        // after planning is not overwritten.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            // errno is copied first, since building the message may change it.
            const int error = errno;
            failures.push_back(KeepsItsName(rename.From) + "renaming it to " + Quoted(rename.To) +
                               " failed: " + std::strerror(error));
        }
    }
    return failures;
}
