/*
 * Turns par2's printed output into a percentage that never falls and a few findings. Take cuts the
 * text into lines, keeping an unfinished one in partial_ for the next call, and Finish passes on
 * the rest. Line sorts each one, with phase_ telling the first scan from the later one.
 */
#include "postprocess/TPar2Output.h"

#include <algorithm>
#include <charconv>

namespace {

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// "Repairing: 37.5%" -> 37 (whole percents are all the job shows).
std::optional<int> PercentAfter(std::string_view line, std::string_view label) {
    if (!StartsWith(line, label) || line.empty() || line.back() != '%') {
        return std::nullopt;
    }
    std::string_view number = line.substr(label.size());
    number.remove_suffix(1);
    int whole = 0;
    // Parsing stops at the decimal point, so "37.5" gives 37.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), whole);
    if (error != std::errc() || whole < 0 || whole > 100) {
        return std::nullopt;
    }
    return whole;
}

} // namespace

bool TPar2Output::Take(std::string_view text) {
    bool moved = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            // Line stands first so that it runs even when moved is already true.
            moved = Line(partial_) || moved;
            // Past 4096 characters the rest of a line is dropped, which bounds the memory used.
            partial_.clear();
        } else if (partial_.size() < 4096) {
            partial_ += c;
        }
    }
    return moved;
}

void TPar2Output::Finish() {
    Line(partial_);
    partial_.clear();
}

bool TPar2Output::Line(std::string_view line) {
    if (line.empty()) {
        return false;
    }
    if (std::optional<int> p = PercentAfter(line, "Repairing: ")) {
        phase_ = TPhase::Repairing;
        // 37 percent repaired gives 10 + 29 = 39 overall.
        const int now = 10 + *p * 80 / 100;
        const bool moved = now > percent_;
        percent_ = std::max(percent_, now);
        return moved;
    }
    if (std::optional<int> p = PercentAfter(line, "Scanning: ")) {
        // A scan at 61 gives 6 before the repair, and one at 97 gives 99 after it.
        const int now = phase_ == TPhase::Scanning ? *p / 10 : 90 + *p / 10;
        const bool moved = now > percent_;
        percent_ = std::max(percent_, now);
        return moved;
    }
    if (StartsWith(line, "Loading: ")) {
        return false;
    }
    // Progress lines have returned by now, so only findings are kept.
    lastLine_ = std::string(line);
    if (StartsWith(line, "Verifying repaired files")) {
        phase_ = TPhase::Verifying;
    } else if (line == "Repair complete.") {
        complete_ = true;
    } else if (StartsWith(line, "All files are correct")) {
        notRequired_ = true;
    } else if (line == "Repair is not possible.") {
        notPossible_ = true;
    } else if (StartsWith(line, "You need ")) {
        uint64_t n = 0;
        const std::string_view rest = line.substr(9);
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
        // The number counts only when the expected words follow it.
        if (error == std::errc() &&
            std::string_view(end, rest.data() + rest.size()).starts_with(" more recovery blocks")) {
            blocksShort_ = n;
        }
    }
    return false;
}
