#include "postprocess/RecoveryVolumeChoice.h"

#include "util/CheckedArithmetic.h"
#include "util/Utils.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>

namespace {

// par2 numbers recovery blocks with 16 bits: no volume holds more.
constexpr uint64_t kMostBlocksInVolume = 65536;

// The digits ending just before at, read backwards; at moves to their start.
std::optional<uint64_t> DigitsBefore(const std::string& text, std::size_t& at) {
    const std::size_t end = at;
    while (at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]))) {
        --at;
    }
    if (at == end || end - at > 9) {
        return std::nullopt;
    }
    return std::stoull(text.substr(at, end - at));
}

struct cVolume {
    std::size_t Index; // in unfetched
    uint64_t Blocks;
};

// The fewest volumes that hold exactly s blocks, for every s below limit
// (a 0/1 knapsack over the sums), and which volumes those are.
std::vector<std::size_t> FewestHolding(const std::vector<cVolume>& volumes, uint64_t needed,
                                       uint64_t limit, uint64_t& sum) {
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    const std::size_t sums = static_cast<std::size_t>(limit);
    std::vector<uint32_t> fewest(sums, kNone);
    fewest[0] = 0;
    // took[i][s]: volume i is in the best way to make s with volumes 0..i.
    std::vector<std::vector<bool>> took(volumes.size(), std::vector<bool>(sums, false));
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const std::size_t b = static_cast<std::size_t>(volumes[i].Blocks);
        for (std::size_t s = sums - 1; s >= b && s > 0; --s) {
            if (fewest[s - b] != kNone && fewest[s - b] + 1 < fewest[s]) {
                fewest[s] = fewest[s - b] + 1;
                took[i][s] = true;
            }
        }
    }
    std::size_t best = 0;
    for (std::size_t s = static_cast<std::size_t>(needed); s < sums && best == 0; ++s) {
        best = fewest[s] != kNone ? s : 0;
    }
    sum = best;
    std::vector<std::size_t> chosen;
    for (std::size_t i = volumes.size(), s = best; i-- > 0 && s > 0;) {
        if (took[i][s]) {
            chosen.push_back(volumes[i].Index);
            s -= static_cast<std::size_t>(volumes[i].Blocks);
        }
    }
    return chosen;
}

// For more volumes than the table above is kept for (a posting of
// thousands of one-block volumes): the largest first until they do, then
// each dropped again that is not needed.
std::vector<std::size_t> LargestFirst(std::vector<cVolume> volumes, uint64_t needed,
                                      uint64_t& sum) {
    std::sort(volumes.begin(), volumes.end(),
              [](const cVolume& a, const cVolume& b) { return a.Blocks > b.Blocks; });
    std::vector<cVolume> taken;
    sum = 0;
    for (const cVolume& v : volumes) {
        if (sum >= needed) {
            break;
        }
        taken.push_back(v);
        sum += v.Blocks;
    }
    std::vector<std::size_t> chosen;
    for (const cVolume& v : taken) {
        if (sum - v.Blocks >= needed) {
            sum -= v.Blocks;
        } else {
            chosen.push_back(v.Index);
        }
    }
    return chosen;
}

// The knapsack's table holds at most this many entries.
constexpr uint64_t kMostTableEntries = uint64_t{1} << 26;

} // namespace

std::optional<uint32_t> RecoveryBlocksInName(const std::string& name) {
    if (!EndsWithNoCase(name, ".par2")) {
        return std::nullopt;
    }
    std::size_t at = name.size() - 5;
    const std::optional<uint64_t> blocks = DigitsBefore(name, at);
    if (!blocks || at == 0 || name[at - 1] != '+') {
        return std::nullopt;
    }
    --at;
    if (!DigitsBefore(name, at) || !EndsWithNoCase(name.substr(0, at), ".vol")) {
        return std::nullopt;
    }
    if (*blocks > kMostBlocksInVolume) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*blocks);
}

cVolumeChoice ChooseRecoveryVolumes(std::span<const std::string> unfetched, uint64_t needed,
                                    uint64_t inHand, uint64_t posted) {
    cVolumeChoice choice;
    if (inHand >= needed) {
        return choice;
    }
    const uint64_t wanted = needed - inHand;
    // A volume that alone holds the blocks wanted rules out every set
    // containing it but itself; the smallest such one is the only one kept.
    // Among smaller volumes of one size, more than wanted / size are never
    // used. What is left is a small knapsack: sums below 2 * wanted.
    std::vector<cVolume> small;
    std::optional<cVolume> big;
    std::map<uint64_t, uint64_t> ofSize;
    uint64_t available = 0;
    for (std::size_t i = 0; i < unfetched.size(); ++i) {
        const std::optional<uint32_t> blocks = RecoveryBlocksInName(unfetched[i]);
        if (!blocks || *blocks == 0) {
            continue;
        }
        available += *blocks;
        if (*blocks >= wanted) {
            if (!big || *blocks < big->Blocks) {
                big = cVolume{i, *blocks};
            }
        } else if (++ofSize[*blocks] <= (wanted + *blocks - 1) / *blocks) {
            small.push_back({i, *blocks});
        }
    }
    if (available < wanted) {
        choice.Refusal = "needs " + std::to_string(needed) + " recovery blocks, " +
                         std::to_string(posted) + " posted";
        if (inHand + available < posted) {
            choice.Refusal += ", " + std::to_string(inHand + available) + " of them readable";
        }
        return choice;
    }
    uint64_t sum = 0;
    std::vector<std::size_t> chosen;
    const std::optional<uint64_t> entries = hz::CheckedMul<uint64_t>(small.size(), 2 * wanted);
    if (!entries || *entries > kMostTableEntries) {
        chosen = LargestFirst(small, wanted, sum);
    } else if (!small.empty()) {
        chosen = FewestHolding(small, wanted, 2 * wanted, sum);
    }
    if (big && (sum < wanted || big->Blocks < sum || (big->Blocks == sum && chosen.size() > 1))) {
        chosen = {big->Index};
        sum = big->Blocks;
    }
    std::sort(chosen.begin(), chosen.end());
    for (std::size_t i : chosen) {
        choice.Volumes.push_back(unfetched[i]);
    }
    choice.Blocks = sum;
    return choice;
}
