#pragma once

#include "postprocess/Par2Packets.h"
#include "support/TestBytes.h"

#include <string>

class TempFolder;

// par2 sets made at test time by Debian's par2, over files in a folder.
namespace par2fixture {

bool HavePar2();
using ::RandomBytes;
// par2 create in folder with the arguments (options, set name, files);
// false when it failed.
bool Create(const TempFolder& folder, const std::string& arguments);
// The set read from the named par2 files in folder.
cPar2Set ReadSet(const TempFolder& folder, const std::vector<std::string>& names);
// `par2 verify` of the set over the files in folder: the data blocks it
// found damaged or missing, -1 when its output did not say.
int Par2VerifyDamagedBlocks(const TempFolder& folder, const std::string& arguments);

} // namespace par2fixture
