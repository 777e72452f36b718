#pragma once

#include "postprocess/Par2Packets.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Restoring the names of files posted under random ones ("a8f3k2.bin" for
// "holiday.part03.rar"): par2 knows each file by the MD5 of its first 16 KB
// and its length, whatever it was posted as, and holds its real name.

// A downloaded file in the job's folder.
struct cPostedFile {
    std::string Name; // a file name within the folder, as posted
    uint64_t Length = 0;
    cMd5 Md5Of16k{};
};

// Renaming From to To, both file names within the job's folder.
struct cRename {
    std::string From;
    std::string To;
};

struct cNameRestore {
    std::vector<cRename> Renames;
    // Why a file that the set names otherwise keeps its posted name, one
    // sentence each for the job to show.
    std::vector<std::string> Reasons;
};

// The set's files of this length whose first 16 KB have this MD5.
std::vector<const cPar2File*> Par2FilesMatching(const cPar2Set& set, uint64_t length,
                                                const cMd5& md5Of16k);

// The renames that give the files in folder the set's names. A file keeps
// its posted name, with a reason, when the set's name is refused (a path,
// "..", a control character: never outside the folder), when the name is
// taken (by a file in folder or by an earlier file of the list), or when
// several files of the set match it. Files the set does not know, and
// files posted under their set's name, are left alone without a word.
cNameRestore PlanNameRestore(const std::string& folder, std::span<const cPostedFile> files,
                             const cPar2Set& set);

// Carries the renames out in folder, never replacing a file (one that took
// a name since the plan keeps it). Returns why those that failed did.
std::vector<std::string> ApplyRenames(const std::string& folder, std::span<const cRename> renames);
