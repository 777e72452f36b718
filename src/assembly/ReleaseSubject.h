#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What a posted subject says about the file it carries within its release.
//
// A release's files carry a file counter beside their quoted names:
//   'Release [04/12] - "x.part04.rar" yEnc (01/06)'
//       -> file 4 of 12, name "x.part04.rar", text "Release"
//   '(Holiday pics) (2/4) "a.jpg" yEnc (1/1)'  -> file 2 of 4, text "(Holiday pics)"
//   'My trip - 3 of 9 - "trip.7z.003" yEnc (1/40) 50 MB'
//       -> file 3 of 9, name "trip.7z.003", text "My trip"
// The yEnc marker, its optional size and part counter, and whatever follows
// them belong to the article, not to the release, and are left out of the
// text. A subject without a yEnc marker has its part counter at its first
// "/", so only its file name is read:
//   'holiday.jpg (2/5)' -> no counter, name "holiday.jpg", no text
struct cReleaseSubject {
    int32_t FileNo = 0;        // 1-based; 0 when the subject has no usable file counter
    int32_t FileCount = 0;     // the counter's total N; 0 with FileNo
    std::string_view FileName; // into the subject: the quoted name, else a word that looks like
                               // one; may be empty
    std::string Text;          // the rest, blanks folded, separators trimmed at both ends
};

// The views of the result point into subject.
cReleaseSubject ParseReleaseSubject(std::string_view subject);

// A file name's place in the multi-file families releases are posted in.
//   "holiday.part02.rar" -> stem "holiday"          "holiday.r07"    -> "holiday"
//   "holiday.7z.003"     -> stem "holiday"          "holiday.z01"    -> "holiday"
//   "holiday.vol03+04.par2" -> "holiday", 4 recovery blocks
//   "holiday.rar.par2"   -> "holiday", a par2 index
//   "holiday.nfo"        -> "holiday", a companion
//   "sunrise.png"        -> stem "sunrise.png", no family
// Endings are matched in any case; the stem keeps the case it was posted in.
struct cFileFamily {
    std::string_view Stem; // a view into the name
    bool InFamily = false; // the name ends in one of the families' endings
    bool IsPar2 = false;
    bool IsPar2Index = false;   // a .par2 file without a ".volNN+MM" part
    int32_t RecoveryBlocks = 0; // the MM of ".volNN+MM.par2"
};

cFileFamily FileFamilyOf(std::string_view fileName);
