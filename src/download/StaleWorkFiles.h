#pragma once

#include <chrono>
#include <set>
#include <string>

// A download that is killed (a second Ctrl-C, a crash, a power cut) leaves
// its work files behind: the joined parts "dnl<N>.uue" and the decoder's
// ".hzdecode<N>.tmp". This removes those in folder, and in its folders
// one level down (the jobs' folders), that are older than maxAge, so files
// of a download running right now (written every few seconds) stay, and so
// does every file of the user's, however alike its name ("dnl12.uue.txt",
// "dnlx.uue", "my.dnl1.uue"): only these exact patterns with digits are the
// program's own. Returns how many went.
//
// The work files a kept queue still names (its binaries to resume, by
// their path below folder: "dnl3.uue", "holiday/dnl4.uue") stay however
// old they are.
int RemoveStaleWorkFiles(const std::string& folder, std::chrono::seconds maxAge,
                         const std::set<std::string>& keep = {});
