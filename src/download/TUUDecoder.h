#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Walks the lines of a text holding a uuencoded attachment, one line at a
// time, without touching a file: the caller feeds the lines and writes out
// what each yields.
//
// Lines before the first "begin " line are ignored; a begin line without a
// usable name ends the walk with nothing found. The line right after the
// begin line is always decoded; after it, a line that is exactly "end" or
// "`" ends the data, empty lines are skipped, and everything after the end
// is ignored (further begin blocks too).
class TUUDecoder {
  public:
    enum class TPhase {
        SeekingBegin, // no begin line yet
        FirstLine,    // a usable begin line was just seen
        Data,         // inside the data lines
        Done,         // the data ended, or the begin line had no usable name
    };

    // Takes the next line (without its line end) and writes the bytes it
    // carries to out, which must have room for kUUMaxLineBytes; returns
    // their number.
    std::size_t Feed(std::string_view line, unsigned char* out);

    TPhase Phase() const { return phase_; }
    // The name of the decoded file, once a usable begin line was seen.
    const std::string& FileName() const { return fileName_; }

  private:
    TPhase phase_ = TPhase::SeekingBegin;
    std::string fileName_;
};
