#pragma once

#include "nzb/cNzbFile.h"

#include <string>
#include <vector>

// The NZB 1.1 document of files, in their order:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE nzb PUBLIC "-//newzBin//DTD NZB 1.1//EN"
//   "http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd"> <nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">
//    <file poster="..." date="1700000000" subject="...">
//     <groups><group>alt.binaries.test</group></groups>
//     <segments><segment bytes="250000" number="1">id@host</segment></segments>
//    </file>
//   </nzb>
// Texts are escaped by the XML writer; bytes that are not UTF-8 (an old
// poster's Latin-1 subject) are read as Latin-1, so the document stays
// well-formed whatever a server sent.
std::string NzbDocument(const std::vector<cNzbFile>& files);

// Writes the document to path (replaced whole, or left as it was). False
// with error set ("Unable to write to <path>: <reason>") on failure.
bool WriteNzbFile(const std::string& path, const std::vector<cNzbFile>& files, std::string& error);
