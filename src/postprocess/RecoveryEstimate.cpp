#include "postprocess/RecoveryEstimate.h"

#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();

uint64_t SaturatedAdd(uint64_t a, uint64_t b) {
    return hz::CheckedAdd(a, b).value_or(kMost);
}

uint64_t SaturatedMul(uint64_t a, uint64_t b) {
    return hz::CheckedMul(a, b).value_or(kMost);
}

// The blocks of a file of length bytes that any of missing touches.
uint64_t BlocksTouched(const cCoveredFile& file, uint64_t blockSize) {
    std::vector<std::pair<uint64_t, uint64_t>> blocks; // first and last block of a range
    for (const cByteRange& range : file.Missing) {
        const uint64_t end = std::min(range.End, file.Length);
        if (range.Begin >= end) {
            continue;
        }
        blocks.emplace_back(range.Begin / blockSize, (end - 1) / blockSize);
    }
    std::sort(blocks.begin(), blocks.end());
    uint64_t count = 0;
    uint64_t next = 0; // the first block not counted yet
    for (const auto& [first, last] : blocks) {
        const uint64_t from = std::max(first, next);
        if (from <= last) {
            count += last - from + 1;
            next = last + 1;
        }
    }
    return count;
}

std::string UncoveredText(const std::vector<std::string>& names) {
    if (names.size() == 1) {
        return "; " + names.front() + " is not in the par2 set";
    }
    return "; " + names.front() + " and " + std::to_string(names.size() - 1) +
           (names.size() == 2 ? " more file" : " more files") + " are not in the par2 set";
}

} // namespace

cRecoveryVerdict JudgeRecovery(const cRecoveryInputs& inputs) {
    cRecoveryVerdict verdict;
    if (inputs.BlockSize == 0) {
        verdict.Text = "the par2 index gives no block size";
        return verdict;
    }
    verdict.Judged = true;
    for (const cCoveredFile& file : inputs.Files) {
        verdict.Needed = SaturatedAdd(verdict.Needed, BlocksTouched(file, inputs.BlockSize));
    }
    for (uint32_t blocks : inputs.Volumes) {
        verdict.Available = SaturatedAdd(verdict.Available, blocks);
    }
    const std::string counts = "needs " + std::to_string(verdict.Needed) +
                               (verdict.Needed == 1 ? " block, " : " blocks, ") +
                               std::to_string(verdict.Available) + " available";
    if (!inputs.Uncovered.empty()) {
        verdict.Text = "not recoverable: " + counts + UncoveredText(inputs.Uncovered);
    } else if (verdict.Needed == 0) {
        verdict.Recoverable = true;
        verdict.Text =
            "complete: " + std::to_string(verdict.Available) + " recovery blocks available";
    } else {
        verdict.Recoverable = verdict.Needed <= verdict.Available;
        verdict.Text = (verdict.Recoverable ? "recoverable: " : "not recoverable: ") + counts;
    }
    return verdict;
}

cByteRange EstimatedPartRange(uint64_t length, std::size_t part, std::size_t parts,
                              const std::vector<int32_t>& articleBytes) {
    if (parts <= 1 || part < 1 || part > parts || length < parts) {
        return {0, length}; // nothing to go by: the whole file
    }
    // The bounds every part size P that makes parts parts allows.
    const uint64_t n = parts;
    const uint64_t k = part;
    const uint64_t smallest = length / n + (length % n != 0 ? 1 : 0);
    const uint64_t largest = (length - 1) / (n - 1);
    if (largest < smallest) {
        return {0, length};
    }
    const uint64_t lowest = std::min(SaturatedMul(k - 1, smallest), length);
    const uint64_t highest = k == n ? length : std::min(SaturatedMul(k, largest), length);
    cByteRange bounds{lowest, highest};
    // Counts all alike say nothing of the last part (an NZB file written
    // with one figure for every segment; real articles differ by escapes).
    if (articleBytes.size() != parts ||
        std::all_of(articleBytes.begin(), articleBytes.end(),
                    [&](int32_t bytes) { return bytes == articleBytes.front(); })) {
        return bounds;
    }
    // The other articles' typical count (their median: one odd article, a
    // repost with longer headers, moves it little).
    std::vector<int32_t> others(articleBytes.begin(), articleBytes.end() - 1);
    std::nth_element(others.begin(),
                     others.begin() + static_cast<std::ptrdiff_t>(others.size() / 2), others.end());
    const double typical = others[others.size() / 2];
    const double last = articleBytes.back();
    if (typical <= 0 || last <= 0) {
        return bounds;
    }
    const double share = std::min(last / typical, 1.0);
    const double size = static_cast<double>(length) / (static_cast<double>(n - 1) + share);
    // The last article's share is off by the articles' headers and by
    // escapes that differ from the others' (data of skewed bytes): taken as
    // 0.15 at most, which moves P by that over the parts and a part's place
    // by up to 0.15 P; 2 % of P more for the rounding of it all.
    const double shift = size * 0.15 / (static_cast<double>(n - 1) + share);
    const double margin = size * 0.02;
    const double begin = static_cast<double>(k - 1) * (size - shift) - margin;
    const double end = static_cast<double>(k) * (size + shift) + margin;
    cByteRange estimate = bounds;
    if (begin > static_cast<double>(bounds.Begin)) {
        estimate.Begin = std::min(static_cast<uint64_t>(std::floor(begin)), bounds.End);
    }
    if (end < static_cast<double>(bounds.End)) {
        estimate.End = std::max(static_cast<uint64_t>(std::ceil(end)), estimate.Begin);
    }
    return estimate;
}
