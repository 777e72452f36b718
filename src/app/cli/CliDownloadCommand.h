#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// download SERVER GROUP [PATTERN...]: fetches the group's headers, then
// downloads and decodes every complete binary whose subject contains one of
// the patterns (every binary when none is given), in the main list's
// default order, one after another on one connection. Prints each decoded
// file's full path.
int RunDownload(const cCliContext& context, const std::vector<std::string>& operands);
