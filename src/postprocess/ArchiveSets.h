#pragma once

#include <set>
#include <span>
#include <string>
#include <vector>

// The archive sets among a job folder's file names, each with its volumes
// in reading order. Names are matched case-insensitively:
//
//   x.part01.rar x.part02.rar ...       rar, new-style volumes
//   x.rar x.r00 x.r01 ...               rar, old-style volumes
//   x.7z | x.7z.001 x.7z.002 ...        7z, single or split
//   x.zip | x.z01 x.z02 ... x.zip       zip, single or spanned (the .zip last)
//   x.zip.001 x.zip.002 ...             zip, split by bytes
//
// A gap in the numbering ("x.part03.rar" absent between 02 and 04, or no
// first volume) is named in Missing, so the job can say which volume is
// missing instead of letting the unpack fail on damaged data.

enum class eArchiveFormat { Rar, SevenZip, Zip };

struct cArchiveSet {
    eArchiveFormat Format = eArchiveFormat::Rar;
    std::string Name;                 // "x" for every pattern above
    std::vector<std::string> Volumes; // file names, in reading order
    std::vector<std::string> Missing; // volumes the numbering asks for
};

// `unpacked` holds the names an unpack made: an archive among them was
// inside another one and is left as it is.
std::vector<cArchiveSet> FindArchiveSets(std::span<const std::string> fileNames,
                                         const std::set<std::string>& unpacked = {});

// A name for the user: "7z", "rar", "zip".
const char* ArchiveFormatName(eArchiveFormat format);
