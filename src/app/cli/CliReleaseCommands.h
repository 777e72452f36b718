#pragma once

#include "CliFetchCommand.h"
#include "assembly/cRelease.h"
#include "cCliContext.h"

#include <string>
#include <vector>

// One release as a line of text, tab-separated like the files' lines:
// name, files seen/announced ("11/12"), total size in bytes, author, ISO
// 8601 local date of its newest file; ends in a newline.
std::string ReleaseLine(const cRelease& release);

// fetch SERVER GROUP --releases: the group's files grouped into releases,
// one line each (ReleaseLine), in the order of their first articles.
int RunFetchReleases(const cCliContext& context, const std::vector<std::string>& operands,
                     cFetchChoices choices);

// download SERVER GROUP [PATTERN...] --releases: every release whose name
// holds one of the patterns (every release when none is given), each as a
// job in a folder of its own below the download folder, named after it.
// Prints each job's folder as its download begins, then its files' paths.
int RunDownloadReleases(const cCliContext& context, const std::vector<std::string>& operands);
