#include "TTerminalFetchSurroundings.h"

#include "util/TextFolding.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// A progress figure as a count. The group's estimate may be as large as
// 2^63 - 1, which as a double rounds up to 2^63: one past what int64_t holds.
int64_t ProgressCount(double value) {
    constexpr double kBeyond = 9223372036854775808.0; // 2^63
    return value >= kBeyond ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(value);
}

} // namespace

void TTerminalFetchSurroundings::AppendRows(std::vector<cBinaryRow>&& rows) {
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
}

void TTerminalFetchSurroundings::ShowStatus(const std::string& text, bool isError) {
    // The main window's status texts start with a space; a terminal line
    // does not need it.
    const std::string line = !text.empty() && text.front() == ' ' ? text.substr(1) : text;
    lastStatus_ = line;
    if (isError) {
        errorReported_ = true;
        terminal_.Line(line);
    } else if (progressActive_) {
        terminal_.Transient(line);
    } else {
        terminal_.Line(line);
    }
}

void TTerminalFetchSurroundings::ShowProgress(const cFetchProgress& progress) {
    if (progress.Active && !progressActive_) {
        terminal_.Begin(ProgressCount(progress.Maximum));
    }
    if (progress.Active) {
        terminal_.Advance(ProgressCount(progress.Position));
    } else if (progressActive_) {
        terminal_.End();
    }
    progressActive_ = progress.Active;
}

void TTerminalFetchSurroundings::BeginListUpdate() {
    rows_.clear();
}

void TTerminalFetchSurroundings::EndListUpdate() {
    SortRowsForList(rows_);
}

void SortRowsForList(std::vector<cBinaryRow>& rows) {
    // The main list's order: subjects ignoring letter case, ties as they came.
    TFoldedTextOrder order;
    for (size_t i = 0; i < rows.size(); ++i) {
        order.Add(rows[i].Caption, static_cast<uint32_t>(i));
    }
    std::vector<cBinaryRow> sorted;
    sorted.reserve(rows.size());
    for (uint32_t index : order.Sorted(true)) {
        sorted.push_back(std::move(rows[index]));
    }
    rows = std::move(sorted);
}
