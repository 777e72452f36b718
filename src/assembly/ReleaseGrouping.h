#pragma once

#include "assembly/cBinaryRow.h"
#include "assembly/cRelease.h"

#include <vector>

// How long apart the files of one obfuscated release may be posted: a
// poster's upload tool sends a release's files one after the other, each
// within a few minutes of the previous one, even for large files on a slow
// line; a second release by the same poster under the same subject text
// comes later or repeats a counter.
inline constexpr double kObfuscatedRunMinutes = 15.0;

// How far apart the files of a release without file counters may be posted
// (posters who upload by hand, one volume at a time, take hours).
inline constexpr double kUncountedRunHours = 6.0;

// Groups the rows of one group's list into releases, every row into exactly
// one; a pure step over the rows (no post is read again):
//  - Files with a file counter ("[i/N]", "(i/N)" before the quoted name,
//    "i of N") by one author, with one N and one subject text (counter and
//    name taken out) form a release per name stem (the name without its
//    family's ending, "holiday" of "holiday.part03.rar"); a repost is a
//    second copy in the same release.
//  - Files of such an author, N and text whose stems no other file shares
//    (obfuscated names) join a release of theirs posted within
//    kObfuscatedRunMinutes whose counter is still free; else, in the order
//    of their first article numbers, they form runs: a file joins the run
//    before it when posted within kObfuscatedRunMinutes of its last file and
//    its counter is not taken there yet.
//  - Files without a counter whose names belong to a family share a release
//    by author and stem when posted within kUncountedRunHours of each other.
//  - Anything else is a release of one file.
// Releases come in the order of their first files' article numbers.
std::vector<cRelease> GroupIntoReleases(const std::vector<cBinaryRow>& rows);
// The same over rows kept elsewhere; a release's Files index into rows.
std::vector<cRelease> GroupIntoReleases(const std::vector<const cBinaryRow*>& rows);
