/*
 * Groups a folder's file names into archive sets and names the volumes their numbering lacks.
 * Recognise turns a name into a cVolume with a style, a stem and a reading index; FindArchiveSets
 * collects these by style and lower-case stem, and MakeSet sorts each group and walks the indexes
 * for gaps. MissingName reverses the index mapping of Recognise, so the two have to change
 * together. Only names are looked at here, not the files.
 */
#include "postprocess/ArchiveSets.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace {

// Changes ASCII letters only and keeps the length, so an offset found in the lower-case copy fits
// the original name too.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The limit of six digits rules out overflow and keeps each index below 1 << 20 (1,048,576), the
// place reserved for the closing .zip.
std::optional<int> Number(std::string_view digits) {
    if (digits.empty() || digits.size() > 6)
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// One file recognised as a volume: its set, its place in that set.
struct cVolume {
    eArchiveFormat Format;
    int Style;        // sets of one format named two ways stay apart
    std::string Stem; // as posted, the set's name
    int Index;        // reading order within the set
    int DigitCount;   // to spell a missing volume's name
    std::string Name;
};

// "x.part01.rar" -> stem "x", 1: the text before `suffix` ends in
// `.<marker><digits>`.
std::optional<std::pair<std::string_view, std::string_view>>
SplitNumbered(std::string_view name, std::string_view lower, std::string_view suffix,
              std::string_view marker) {
    if (!lower.ends_with(suffix))
        return std::nullopt;
    // For "Show.part01.rar" head is "show.part01" and the digits start at 9; before is then
    // "show.part", and taking off ".part" leaves the stem "Show", cut from the name as posted.
    // Both results are views into the arguments, which have to outlive them.
    std::string_view head = lower.substr(0, lower.size() - suffix.size());
    size_t digitsAt = head.size();
    while (digitsAt > 0 && head[digitsAt - 1] >= '0' && head[digitsAt - 1] <= '9')
        --digitsAt;
    if (digitsAt == head.size())
        return std::nullopt;
    std::string_view before = head.substr(0, digitsAt);
    std::string prefix = "." + std::string(marker);
    // A name with nothing before the marker, like ".part01.rar", has no stem and is not split.
    if (!before.ends_with(prefix) || before.size() == prefix.size())
        return std::nullopt;
    return std::pair{name.substr(0, before.size() - prefix.size()), head.substr(digitsAt)};
}

// The value is the first part of the map key in FindArchiveSets, so the order here is also the
// order in which sets of different styles are returned.
enum eStyle { kRarParts, kRarOld, kSevenZipSplit, kSevenZipSingle, kZipSpanned, kZipSplit };

// The order of the checks matters: "x.part01.rar" also ends in ".rar" and would become an
// old-style first volume if the plain test came first. A part number of more than six digits does
// fall through to that test.
std::optional<cVolume> Recognise(const std::string& name) {
    std::string lower = Lower(name);
    auto stemOf = [&](size_t suffixLength) { return name.substr(0, name.size() - suffixLength); };
    if (auto parts = SplitNumbered(name, lower, ".rar", "part")) {
        if (auto n = Number(parts->second))
            return cVolume{eArchiveFormat::Rar,
                           kRarParts,
                           std::string(parts->first),
                           *n,
                           static_cast<int>(parts->second.size()),
                           name};
    }
    if (lower.ends_with(".rar") && lower.size() > 4)
        return cVolume{eArchiveFormat::Rar, kRarOld, stemOf(4), 0, 2, name};
    if (lower.ends_with(".7z") && lower.size() > 3)
        return cVolume{eArchiveFormat::SevenZip, kSevenZipSingle, stemOf(3), 1, 0, name};
    // The .zip is read last, so it gets an index above any numbered volume and sorts behind them.
    if (lower.ends_with(".zip") && lower.size() > 4)
        return cVolume{eArchiveFormat::Zip, kZipSpanned, stemOf(4), 1 << 20, 2, name};
    // "x.r00", "x.7z.001", "x.z01", "x.zip.001": a suffix of digits.
    size_t dot = lower.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    std::string_view extension = std::string_view(lower).substr(dot + 1);
    std::string_view before = std::string_view(lower).substr(0, dot);
    auto numbered = [&](std::string_view letters) -> std::optional<int> {
        // Asks for two digits at least, so "x.r5" is not taken for a volume.
        if (!extension.starts_with(letters) || extension.size() < letters.size() + 2)
            return std::nullopt;
        return Number(extension.substr(letters.size()));
    };
    int digits = static_cast<int>(extension.size());
    if (auto n = numbered(""); n && digits >= 3) {
        if (before.ends_with(".7z") && before.size() > 3)
            return cVolume{eArchiveFormat::SevenZip,
                           kSevenZipSplit,
                           name.substr(0, before.size() - 3),
                           *n,
                           digits,
                           name};
        if (before.ends_with(".zip") && before.size() > 4)
            return cVolume{eArchiveFormat::Zip,
                           kZipSplit,
                           name.substr(0, before.size() - 4),
                           *n,
                           digits,
                           name};
    }
    // r00 comes right after the .rar; z01 is the first volume of a zip.
    if (auto n = numbered("r"))
        return cVolume{eArchiveFormat::Rar, kRarOld, name.substr(0, dot), *n + 1, digits - 1, name};
    // The digit count leaves out the letter: "x.z01" has index 1 and two digits.
    if (auto n = numbered("z"))
        return cVolume{eArchiveFormat::Zip, kZipSpanned, name.substr(0, dot), *n, digits - 1, name};
    return std::nullopt;
}

// Widens but never cuts: 3 with two digits gives "03", 100 stays "100".
std::string Padded(int number, int digits) {
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}

// The name a missing volume would have, spelled like its neighbours.
std::string MissingName(const cVolume& like, int index) {
    // Old-style rar indexes are one ahead of the extension: index 0 is "x.rar", index 3 is
    // "x.r02".
    switch (like.Style) {
    case kRarParts:
        return like.Stem + ".part" + Padded(index, like.DigitCount) + ".rar";
    case kRarOld:
        return index == 0 ? like.Stem + ".rar"
                          : like.Stem + ".r" + Padded(index - 1, like.DigitCount);
    case kSevenZipSplit:
        return like.Stem + ".7z." + Padded(index, like.DigitCount);
    case kZipSplit:
        return like.Stem + ".zip." + Padded(index, like.DigitCount);
    case kZipSpanned:
        return index == 1 << 20 ? like.Stem + ".zip"
                                : like.Stem + ".z" + Padded(index, like.DigitCount);
    default:
        return like.Stem + ".7z";
    }
}

// Expects at least one volume, all of one style and stem. The set takes its name from the volume
// with the lowest index, whose spelling may differ in case from the others.
cArchiveSet MakeSet(std::vector<cVolume> volumes) {
    std::sort(volumes.begin(), volumes.end(),
              [](const cVolume& a, const cVolume& b) { return a.Index < b.Index; });
    const cVolume& first = volumes.front();
    cArchiveSet set{first.Format, first.Stem, {}, {}};
    bool spanned = first.Style == kZipSpanned;
    // Old-style rar counts from 0, the .rar itself; the other styles from 1, which is also the
    // index given to a single .7z, so that one lacks nothing.
    int expected = first.Style == kRarOld ? 0 : 1;
    for (const cVolume& volume : volumes) {
        int index = volume.Index;
        // A lone "x.zip" takes index 1 and lacks nothing. With x.z01, x.z03 and x.zip, z02 is
        // reported at z03 and the .zip takes index 4.
        if (spanned && index == 1 << 20)
            index = expected; // the .zip closes the set, whatever came before
        // With parts 01, 02 and 04, expected is 3 when 04 comes up, so "x.part03.rar" is added.
        // Volumes missing after the highest one present leave no gap and go unnoticed, save for
        // the .zip below.
        for (; expected < index; ++expected)
            set.Missing.push_back(MissingName(volume, expected));
        set.Volumes.push_back(volume.Name);
        expected = index + 1;
    }
    if (spanned && volumes.back().Index != 1 << 20)
        set.Missing.push_back(MissingName(first, 1 << 20));
    return set;
}

} // namespace

std::vector<cArchiveSet> FindArchiveSets(std::span<const std::string> fileNames,
                                         const std::set<std::string>& unpacked) {
    std::map<std::tuple<int, std::string>, std::vector<cVolume>> bySet;
    for (const std::string& name : fileNames) {
        if (unpacked.contains(name))
            continue;
        // The lower-case stem brings "X.part01.rar" and "x.PART02.rar" into one set.
        if (auto volume = Recognise(name))
            bySet[{volume->Style, Lower(volume->Stem)}].push_back(std::move(*volume));
    }
    // "x.7z" beside "x.7z.001" is the joined copy of the split set.
    std::vector<cArchiveSet> sets;
    for (auto& [key, volumes] : bySet) {
        // The split set comes earlier in the map and its volumes have been moved out by now, but
        // its key is still there to be found.
        if (std::get<0>(key) == kSevenZipSingle &&
            bySet.contains({kSevenZipSplit, std::get<1>(key)}))
            continue;
        sets.push_back(MakeSet(std::move(volumes)));
    }
    return sets;
}

const char* ArchiveFormatName(eArchiveFormat format) {
    switch (format) {
    case eArchiveFormat::Rar:
        return "rar";
    case eArchiveFormat::SevenZip:
        return "7z";
    case eArchiveFormat::Zip:
        return "zip";
    }
    // Reached only by a value outside the enumeration.
    return "archive";
}
