#pragma once

#include "assembly/cSearchCriteria.h"
#include "cCliContext.h"

#include <string>
#include <vector>

// One criterion of the search command, as the search window's five:
//   subject:TEXT   author:TEXT        contain TEXT, ignoring letter case
//   size>=N  size<=N                  bytes; N may end in KB or MB
//   date>=YYYY-MM-DD[THH:MM:SS]       local time; midnight when no time
//   date<=...   parts>=N   parts<=N
// Adds it to criteria; false with error set when the text is none of these.
bool ParseSearchCriterion(const std::string& text, cSearchCriteria& criteria, std::string& error);

// search SERVER GROUP [CRITERION...]: fetches the group's headers and prints
// the binaries that meet every criterion (every binary when none is given),
// sorted by subject, one line each as the fetch command prints them.
int RunSearch(const cCliContext& context, const std::vector<std::string>& operands);
