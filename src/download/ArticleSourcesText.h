#pragma once

#include "download/TFillRouter.h"

#include <string>
#include <vector>

// What each server gave a run, for the download window and the companion:
//   {main 986}                    -> "main: 986 articles"
//   {main 986, a 10, b 4}         -> "main: 986 articles, from fill: 14 articles (a: 10, b: 4)"
std::string ArticleSourcesText(const std::vector<cArticleSourceCount>& sources);
