#pragma once

#include "postprocess/ArchiveSets.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

// After a successful unpack (or the verify of a job without archives): the
// archive volumes and the par2 files of the job go, unless the user keeps
// them. Only the names given are deleted, and only when each is a plain
// file name (no folder part) of a regular file in the folder: a symlink, a
// folder or a name reaching out of the folder is left alone and reported.

struct cCleanUpInput {
    std::filesystem::path Folder;
    std::vector<cArchiveSet> Sets;      // unpacked: their volumes go
    std::vector<std::string> Par2Files; // see Par2FileNames
    bool Keep = false;                  // the user's "keep archives and par2 files"
};

struct cCleanUpResult {
    std::vector<std::string> Deleted;
    std::vector<std::string> Errors; // "cannot delete x.rar: Permission denied"
};

cCleanUpResult CleanUpAfterSuccess(const cCleanUpInput& input);

// The par2 files among a folder's names: "x.par2", "x.vol03+04.par2".
std::vector<std::string> Par2FileNames(std::span<const std::string> fileNames);
