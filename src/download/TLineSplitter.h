#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

// Cuts a text that arrives in blocks into lines ending in CR LF, LF or CR,
// without copying: each line is a view into the block it was found in.
// A CR LF pair split across two blocks counts as one line end, and a last
// line without a line end counts when it is not empty, so the lines are the
// same whatever the block size:
//   "a\r\nb"  gives "a", "b";   "a\n\nb\r" gives "a", "", "b".
// A line longer than the limit is cut to its first lineLimit characters and
// the rest of it is skipped, so the caller's buffer stays bounded.
class TLineSplitter {
  public:
    explicit TLineSplitter(std::size_t lineLimit) : lineLimit_(lineLimit) {}

    std::size_t LineLimit() const { return lineLimit_; }

    // Calls onLine(std::string_view) for each line data completes, until it
    // returns false. Returns how many bytes of data were used; the caller
    // passes the rest again, followed by the next block.
    template <class OnLine> std::size_t Split(std::string_view data, OnLine&& onLine);

    // The end of the input: rest is what Split left unused.
    template <class OnLine> void Finish(std::string_view rest, OnLine&& onLine);

  private:
    std::size_t lineLimit_;
    bool skipLF_ = false;     // the previous block ended in CR
    bool discarding_ = false; // inside the skipped tail of an overlong line
};

template <class OnLine> std::size_t TLineSplitter::Split(std::string_view data, OnLine&& onLine) {
    const char* const begin = data.data();
    const char* const end = begin + data.size();
    const char* p = begin;
    if (skipLF_ && p < end) {
        skipLF_ = false;
        if (*p == '\n') {
            ++p;
        }
    }
    // The next CR and LF at or after p, or end when there is none; each is
    // searched again only once p has passed it.
    const char* cr = nullptr;
    const char* lf = nullptr;
    while (p < end) {
        if (cr == nullptr || (cr < p && cr != end)) {
            cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            cr = cr ? cr : end;
        }
        if (lf == nullptr || (lf < p && lf != end)) {
            lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
            lf = lf ? lf : end;
        }
        const char* eol = std::min(cr, lf);
        if (eol == end) {
            if (discarding_) {
                return data.size();
            }
            if (static_cast<std::size_t>(end - p) < lineLimit_) {
                return p - begin;
            }
            discarding_ = true;
            onLine(std::string_view(p, lineLimit_));
            return data.size();
        }
        const bool wasDiscarding = discarding_;
        discarding_ = false;
        const char* next = eol + 1;
        if (*eol == '\r') {
            if (next == end) {
                skipLF_ = true;
            } else if (*next == '\n') {
                ++next;
            }
        }
        const std::string_view line(p, std::min<std::size_t>(eol - p, lineLimit_));
        p = next;
        if (!wasDiscarding && !onLine(line)) {
            return p - begin;
        }
    }
    return p - begin;
}

template <class OnLine> void TLineSplitter::Finish(std::string_view rest, OnLine&& onLine) {
    if (!discarding_ && !rest.empty()) {
        onLine(rest.substr(0, lineLimit_));
    }
    skipLF_ = false;
    discarding_ = false;
}
