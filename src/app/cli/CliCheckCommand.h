#pragma once

#include "cCliContext.h"

#include <string>
#include <vector>

// check SERVER GROUP [PATTERN...] and check-nzb SERVER FILE: how much of
// each binary the servers have (STAT, pipelined), one tab-separated line per
// binary on stdout: name, articles, on SERVER, on some server (SERVER or a
// fill server). The binaries come release by release (an NZB file is one);
// after the rows of a release of several files, one line more: its name,
// the same three counts summed, and whether its par2 recovery makes up for
// what is missing ("recoverable: needs 12 blocks, 40 available"), judged
// from its par2 index, which the check fetches. A fill server that could
// not be asked is named on stderr.
int RunCheck(const cCliContext& context, const std::vector<std::string>& operands);
int RunCheckNzb(const cCliContext& context, const std::vector<std::string>& operands);
