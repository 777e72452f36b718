#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Whether a subject announces one numbered part of a binary.
//
// A yEnc post is judged by the part counter after its yEnc marker (the
// last one when there are several; any case, words may follow, a size may
// stand between the marker and the counter); a file counter such as "[1/5]"
// before the name is not a part counter:
//   '[1/5] - "trip.part01.rar" yEnc (01/73) 7.5 MB'
//       -> part 1 of 73, template '[1/5] - "trip.part01.rar" yEnc (%d/73) 7.5 MB'
//   '[5/9] - "" yEnc 1048576 (1/3)' -> part 1 of 3
// Every other subject is judged by the digits around its first "/" only:
//   'holiday.jpg (2/5)'        -> part 2 of 5, template 'holiday.jpg (%d/5)'
//   'pics [03/12] - beach.jpg' -> part 3 of 12, template 'pics [%d/12] - beach.jpg'
// The template is the subject with the part number's digits replaced by
// "%d"; the part count's digits stay exactly as written. partNo, partCount
// and templ are meaningful only when the result is true. Subjects without
// a yEnc marker longer than 255 characters are never binaries.
bool IsSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                     std::string& templ);

// Where the part number stood in the subject: the template's "%d" at
// NumberAt took the place of Digits digits (leading zeros included).
struct cPartNumberPlace {
    std::size_t NumberAt = 0;
    std::size_t Digits = 0;
};
// The same, also saying where the part number stood (when true).
bool IsSubjectBinary(std::string_view subject, int32_t& partNo, int32_t& partCount,
                     std::string& templ, cPartNumberPlace& place);

// The subject of the post a template was made from: the template with
// partNo written back at place.NumberAt, zeros in front up to place.Digits
// digits. 'a (%d/05)', {3, 3} and 1 give 'a (001/05)'.
std::string SubjectFromTemplate(std::string_view templ, cPartNumberPlace place, int32_t partNo);

// Whether the analysis reads subject other than as posted: it holds "%20"
// (read as a space) or may hold an encoded word. Such a subject is read
// (ReadSubject) before it is analysed; the common one costs two looks.
inline bool SubjectNeedsReading(std::string_view subject) {
    return subject.find("%20") != std::string_view::npos ||
           subject.find("=?") != std::string_view::npos;
}
// Sets out to the subject as the analysis reads it: its encoded words
// decoded (a counter inside one counts), then "%20" read as a space. False,
// out untouched, when it reads as posted.
bool ReadSubject(std::string_view subject, std::string& out);

// Where the part counter of a subject's last yEnc marker lies: the word
// "yEnc" (any case), optional blanks, an optional size (digits after a
// blank), optional blanks, then "(" digits "/" digits ")".
// Sets the 0-based positions of the counter's "(" and its "/"; false when
// the subject has no such marker.
bool FindYEncCounter(std::string_view subject, std::size_t& open, std::size_t& slash);

// The run of digits next to the slash at slashPos (1-based), read forward
// (towards the end) or backward (towards the start). False when there is no
// digit there, or when a backward run reaches the subject's first character.
// A run too large for 32 bits gives number 0 and still counts as found.
bool ExtractPartNumber(std::string_view subject, int slashPos, bool forward, int32_t& number,
                       std::string& digits);
