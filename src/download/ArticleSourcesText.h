#pragma once

#include "download/cArticleSourceCount.h"

#include <string>
#include <vector>

// What each server gave a run, for the download window and the companion:
//   {main 986}                    -> "main: 986 articles"
//   {main 986, a 10, b 4}         -> "main: 986 articles, from fill: 14 articles (a: 10, b: 4)"
std::string ArticleSourcesText(const std::vector<cArticleSourceCount>& sources);

// What the fill servers gave a job, for its row and the companion's line
// about it; the servers are named once more than one gave any:
//   {main 40}                     -> ""
//   {main 26, block 14}           -> "from fill: 14 articles"
//   {main 26, block 10, other 4}  -> "from fill: 14 articles (block: 10, other: 4)"
std::string FillSourcesText(const std::vector<cArticleSourceCount>& sources);
