#pragma once

#include "assembly/cBinaryRow.h"

#include <vector>

// Where assembled rows go: the main window's list, a command-line printer, a
// test recorder. Rows come in batches, in the order their files became
// complete; an implementation on another thread may take them over and
// return before they are shown.
class IAssemblySink {
  public:
    virtual ~IAssemblySink() = default;
    virtual void AppendRows(std::vector<cBinaryRow>&& rows) = 0;
};
