#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Whether a subject announces one numbered part of a binary.
//
// A yEnc post is judged by the part counter after its yEnc marker (the
// last one when there are several; any case, words may follow):
//   '[1/5] - "trip.part01.rar" yEnc (01/73) 7.5 MB'
//       -> part 1 of 73, template '[1/5] - "trip.part01.rar" yEnc (%d/73) 7.5 MB'
// Every other subject is judged by the digits around its first "/" only:
//   'holiday.jpg (2/5)'        -> part 2 of 5, template 'holiday.jpg (%d/5)'
//   'pics [03/12] - beach.jpg' -> part 3 of 12, template 'pics [%d/12] - beach.jpg'
// The template is the subject with the part number's digits replaced by
// "%d"; the part count's digits stay exactly as written. partNo, partCount
// and templ are meaningful only when the result is true. Subjects without
// a yEnc marker longer than 255 characters are never binaries.
bool IsSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                     std::string& templ);

// Where the part counter of a subject's last yEnc marker lies: the word
// "yEnc" (any case), optional blanks, then "(" digits "/" digits ")".
// Sets the 0-based positions of the counter's "(" and its "/"; false when
// the subject has no such marker.
bool FindYEncCounter(std::string_view subject, std::size_t& open, std::size_t& slash);

// The run of digits next to the slash at slashPos (1-based), read forward
// (towards the end) or backward (towards the start). False when there is no
// digit there, or when a backward run reaches the subject's first character.
// A run too large for 32 bits gives number 0 and still counts as found.
bool ExtractPartNumber(std::string_view subject, int slashPos, bool forward, int32_t& number,
                       std::string& digits);
