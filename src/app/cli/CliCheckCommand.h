#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// check SERVER GROUP [PATTERN...] and check-nzb SERVER FILE: how much of
// each binary the servers have (STAT, pipelined), one tab-separated line per
// binary on stdout: name, articles, on SERVER, on some server (SERVER or a
// fill server). A fill server that could not be asked is named on stderr.
int RunCheck(const cCliContext& context, const std::vector<std::string>& operands);
int RunCheckNzb(const cCliContext& context, const std::vector<std::string>& operands);
