#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class InnFeeder;

// yEnc fixtures as posters make them: NUL, CR, LF and "=" always escaped,
// TAB and SPACE escaped at the start and end of a line, "." left alone (so
// lines starting "." or ".." occur and the transport must unstuff them).

// The data lines of data, lineLength characters each (an escape at the
// end may make one a character longer).
std::vector<std::string> YEncodeLines(std::string_view data, std::size_t lineLength = 128);

// The bodies of a binary split into parts (parts > 1 gives =ypart lines and
// part CRCs; 1 gives a single-part post), lines joined by "\n".
std::vector<std::string> YEncodeParts(const std::string& name, std::string_view data, int parts,
                                      std::size_t lineLength = 128);

// Feeds the binary: part k of n gets the subject
// "<subjectPrefix>\"name\" yEnc (k/n)". bodies replaces the encoded bodies
// when not empty (to post damaged ones); skip lists parts not posted.
bool PostYEncodedBinary(InnFeeder& feeder, const std::string& group, const std::string& name,
                        std::string_view data, int parts,
                        const std::vector<std::string>& bodies = {},
                        const std::vector<int>& skip = {},
                        const std::string& subjectPrefix = std::string());
