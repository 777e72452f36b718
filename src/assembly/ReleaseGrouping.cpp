#include "assembly/ReleaseGrouping.h"

#include "assembly/ReleaseSubject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr double kMinutesPerDay = 24.0 * 60.0;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Rows kept elsewhere (the main list keeps its rows in the batches they
// came in), read as a vector of rows is. The grouping is a template over
// the two, so reading a plain vector costs nothing extra.
class TPointedRows {
  public:
    explicit TPointedRows(const std::vector<const cBinaryRow*>& rows) : rows_(rows) {}
    const cBinaryRow& operator[](size_t i) const { return *rows_[i]; }
    size_t size() const { return rows_.size(); }

  private:
    const std::vector<const cBinaryRow*>& rows_;
};

// Eight bytes a step, each step mixed by a multiplication: the keys are
// short texts (authors, stems), hashed once or twice per row.
uint64_t HashText(std::string_view text, uint64_t seed) {
    uint64_t h = seed ^ (text.size() * 0x9e3779b97f4a7c15ULL);
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, text.data() + i, text.size() - i);
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 29);
}

// What grouping needs to know of one row, read once. The views point into
// the row's caption.
struct cFileFacts {
    uint32_t Row = 0;
    TDateTime Date = 0;
    uint64_t Size = 0;
    uint64_t KeyHash = 0; // of the group key below
    cReleaseSubject Subject;
    cFileFamily Family;
    std::string_view Stem() const { return Family.Stem; }
};

// A release while it is being filled: which files are its own is kept per
// file (the facts' draft numbers), so a draft allocates nothing but the
// counters it has seen.
struct cDraft {
    uint32_t FirstRank = kNone; // the place of its first file in article order
    uint32_t Files = 0;
    std::vector<uint8_t> Taken; // by file counter (1: seen), for a release with counters
    std::string_view Name;      // a stem; empty: named from its files at the end
    TDateTime FirstDate = std::numeric_limits<double>::max();
    TDateTime LastDate = std::numeric_limits<double>::lowest();

    bool CounterFree(const cFileFacts& file) const {
        return Taken.empty() || !Taken[static_cast<size_t>(file.Subject.FileNo)];
    }
};

class TDrafts {
  public:
    TDrafts(const std::vector<cFileFacts>& facts, const std::vector<uint32_t>& rankOf)
        : facts_(facts), rankOf_(rankOf), draftOf_(facts.size(), kNone) {}

    uint32_t Open(std::string_view name = {}) {
        drafts_.emplace_back();
        drafts_.back().Name = name;
        return static_cast<uint32_t>(drafts_.size() - 1);
    }
    cDraft& operator[](uint32_t d) { return drafts_[d]; }
    void Add(uint32_t d, uint32_t f) {
        cDraft& draft = drafts_[d];
        const cFileFacts& file = facts_[f];
        draftOf_[f] = d;
        ++draft.Files;
        draft.FirstRank = std::min(draft.FirstRank, rankOf_[f]);
        draft.FirstDate = std::min(draft.FirstDate, file.Date);
        draft.LastDate = std::max(draft.LastDate, file.Date);
        if (file.Subject.FileCount > 0) {
            if (draft.Taken.empty()) {
                draft.Taken.resize(static_cast<size_t>(file.Subject.FileCount) + 1);
            }
            draft.Taken[static_cast<size_t>(file.Subject.FileNo)] = 1;
        }
    }
    std::vector<cDraft>& All() { return drafts_; }
    const std::vector<uint32_t>& DraftOf() const { return draftOf_; }

  private:
    const std::vector<cFileFacts>& facts_;
    const std::vector<uint32_t>& rankOf_;
    std::vector<cDraft> drafts_;
    std::vector<uint32_t> draftOf_;
};

// Parts are posted in part order, so the first part listed (0 stands for
// one not seen) has the file's first article.
int64_t FirstArticleOf(const cBinaryRow& row) {
    for (const int64_t number : row.Info.ArticleNumbers) {
        if (number != 0) {
            return number;
        }
    }
    return std::numeric_limits<int64_t>::max(); // an NZB file's binary: by row order
}

// The facts of every row, in row order (the order the rows lie in), and the
// rows in the order of their first article numbers. A row's texts and
// numbers lie apart on the heap: they are asked for a few rows ahead, so
// the reads of one row overlap the waits for the next.
template <typename TRows>
std::vector<cFileFacts> ReadFacts(const TRows& rows, std::vector<uint32_t>& articleOrder) {
    constexpr size_t kAhead = 16;
    std::vector<cFileFacts> facts(rows.size());
    std::vector<std::pair<int64_t, uint32_t>> keyed(rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i) {
        if (i + kAhead < rows.size()) {
            const cBinaryRow& ahead = rows[i + kAhead];
            __builtin_prefetch(ahead.Caption.data());
            __builtin_prefetch(ahead.Author.data());
            __builtin_prefetch(ahead.Info.ArticleNumbers.data());
        }
        const cBinaryRow& row = rows[i];
        cFileFacts& f = facts[i];
        f.Row = i;
        f.Date = row.Info.DateTime;
        f.Size = static_cast<uint64_t>(std::max<int64_t>(row.Info.TotalSize, 0));
        f.Subject = ParseReleaseSubject(row.Caption);
        f.Family = FileFamilyOf(f.Subject.FileName);
        const int32_t n = f.Subject.FileCount > 0 ? f.Subject.FileCount : -1;
        const std::string_view text = f.Subject.FileCount > 0 ? f.Subject.Text : f.Family.Stem;
        f.KeyHash = HashText(text, HashText(row.Author, static_cast<uint64_t>(n)));
        keyed[i] = {FirstArticleOf(row), i};
    }
    std::sort(keyed.begin(), keyed.end());
    articleOrder.resize(rows.size());
    for (size_t p = 0; p < keyed.size(); ++p) {
        articleOrder[p] = keyed[p].second;
    }
    return facts;
}

// Files that may share a release: one author, one counter total and one
// subject text (N = -1: one author and one stem, for files without counters).
struct cGroupKey {
    std::string_view Author;
    int32_t N = 0;
    std::string_view Text;
    uint64_t Hash = 0;
    bool operator==(const cGroupKey& other) const {
        return Hash == other.Hash && N == other.N && Text == other.Text && Author == other.Author;
    }
};

struct cTextHash {
    size_t operator()(std::string_view text) const { return HashText(text, 0); }
};

struct cGroupKeyHash {
    size_t operator()(const cGroupKey& key) const { return key.Hash; }
};

bool Near(TDateTime a, TDateTime b, double minutes) {
    return std::fabs(a - b) * kMinutesPerDay <= minutes;
}

// Files with one author, N and text: one release per shared stem, the
// files of unshared stems joined to those or into runs.
void GroupCounted(const std::vector<cFileFacts>& facts, const std::vector<uint32_t>& group,
                  TDrafts& drafts) {
    // Most often every file has the release's stem: one release.
    const std::string_view firstStem = facts[group.front()].Stem();
    if (group.size() > 1 && std::all_of(group.begin() + 1, group.end(),
                                        [&](uint32_t f) { return facts[f].Stem() == firstStem; })) {
        const uint32_t d = drafts.Open(firstStem);
        for (uint32_t f : group) {
            drafts.Add(d, f);
        }
        return;
    }
    // Each stem once: how many files have it, and its release.
    struct cStem {
        uint32_t Files = 0;
        uint32_t Draft = kNone;
    };
    std::unordered_map<std::string_view, cStem, cTextHash> stems;
    stems.reserve(group.size());
    std::vector<cStem*> stemOf(group.size());
    for (size_t i = 0; i < group.size(); ++i) {
        stemOf[i] = &stems[facts[group[i]].Stem()];
        ++stemOf[i]->Files;
    }
    std::vector<uint32_t> stemDrafts;
    for (size_t i = 0; i < group.size(); ++i) {
        cStem& stem = *stemOf[i];
        if (stem.Files < 2) {
            continue;
        }
        if (stem.Draft == kNone) {
            stem.Draft = drafts.Open(facts[group[i]].Stem());
            stemDrafts.push_back(stem.Draft);
        }
        drafts.Add(stem.Draft, group[i]);
    }
    const double window = kObfuscatedRunMinutes / kMinutesPerDay;
    uint32_t run = kNone;
    for (size_t i = 0; i < group.size(); ++i) {
        const uint32_t f = group[i];
        const cFileFacts& file = facts[f];
        if (stemOf[i]->Files >= 2) {
            continue;
        }
        auto joins = [&](uint32_t d) {
            const cDraft& draft = drafts[d];
            return draft.CounterFree(file) && file.Date >= draft.FirstDate - window &&
                   file.Date <= draft.LastDate + window;
        };
        const auto stem = std::find_if(stemDrafts.begin(), stemDrafts.end(), joins);
        if (stem != stemDrafts.end()) {
            drafts.Add(*stem, f);
            continue;
        }
        if (run == kNone || !drafts[run].CounterFree(file) ||
            !Near(file.Date, drafts[run].LastDate, kObfuscatedRunMinutes)) {
            run = drafts.Open();
        }
        drafts.Add(run, f);
    }
}

// Files of one author and stem without counters, chained by date.
void GroupUncounted(const std::vector<cFileFacts>& facts, std::vector<uint32_t>& group,
                    TDrafts& drafts) {
    std::stable_sort(group.begin(), group.end(),
                     [&facts](uint32_t a, uint32_t b) { return facts[a].Date < facts[b].Date; });
    uint32_t current = kNone;
    for (uint32_t f : group) {
        if (current == kNone ||
            !Near(facts[f].Date, drafts[current].LastDate, kUncountedRunHours * 60.0)) {
            current = drafts.Open(facts[f].Stem());
        }
        drafts.Add(current, f);
    }
}

std::string AuthorName(const std::string& author) {
    std::string name = author.substr(0, author.find('<'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '"')) {
        name.pop_back();
    }
    name.erase(0, name.find_first_not_of('"'));
    return name.empty() ? author : name;
}

// " 2026-03-19 18:05" (local time; no seconds and no "T", as a folder name
// reads it), or nothing for a date that could not be read.
std::string ReleaseDateText(TDateTime date) {
    std::string text = DateTimeToIsoText(date);
    if (text.size() < 16) {
        return {};
    }
    text[10] = ' ';
    return " " + text.substr(0, 16);
}

// A release without a stem of its own: a run of obfuscated names is named
// after its par2 set, which keeps the real name, else after what its
// subjects say, else after its poster and date; a lone file after itself.
template <typename TRows>
std::string NameFromFiles(std::span<const uint32_t> files, const std::vector<cFileFacts>& facts,
                          const TRows& rows) {
    const cFileFacts& first = facts[files.front()];
    if (files.size() == 1) {
        if (first.Subject.FileCount == 0 && !first.Subject.FileName.empty()) {
            return std::string(first.Subject.FileName);
        }
        if (!first.Stem().empty()) {
            return std::string(first.Stem());
        }
    }
    const cFileFacts* par2 = nullptr;
    for (uint32_t f : files) {
        const cFileFacts& file = facts[f];
        if (file.Family.IsPar2Index || (file.Family.IsPar2 && par2 == nullptr)) {
            par2 = &file;
            if (file.Family.IsPar2Index) {
                break;
            }
        }
    }
    if (par2 != nullptr && !par2->Stem().empty()) {
        return std::string(par2->Stem());
    }
    if (!first.Subject.Text.empty()) {
        return first.Subject.Text;
    }
    return AuthorName(rows[first.Row].Author) + ReleaseDateText(first.Date);
}

template <typename TRows>
cRelease Finish(const cDraft& draft, std::span<const uint32_t> files,
                const std::vector<cFileFacts>& facts, const TRows& rows) {
    cRelease release;
    release.Name = draft.Name.empty() ? NameFromFiles(files, facts, rows) : std::string(draft.Name);
    release.Author = rows[facts[files.front()].Row].Author;
    release.Files.reserve(files.size());
    std::unordered_set<std::string_view> recoveryFiles;
    for (uint32_t f : files) {
        const cFileFacts& file = facts[f];
        release.Files.push_back(file.Row);
        release.TotalSize += file.Size;
        release.NewestDate = std::max(release.NewestDate, file.Date);
        release.IncompleteFiles += rows[file.Row].IsComplete() ? 0 : 1;
        if (file.Family.RecoveryBlocks > 0 && recoveryFiles.insert(file.Subject.FileName).second) {
            release.RecoveryBlocks += file.Family.RecoveryBlocks;
        }
    }
    if (draft.Taken.empty()) {
        release.FilesSeen = static_cast<int32_t>(files.size());
        release.FilesAnnounced = release.FilesSeen;
    } else {
        release.FilesSeen =
            static_cast<int32_t>(std::count(draft.Taken.begin(), draft.Taken.end(), uint8_t{1}));
        release.FilesAnnounced = static_cast<int32_t>(draft.Taken.size() - 1);
    }
    return release;
}

template <typename TRows> std::vector<cRelease> GroupRows(const TRows& rows) {
    std::vector<uint32_t> order;
    const std::vector<cFileFacts> facts = ReadFacts(rows, order);
    std::vector<uint32_t> rankOf(rows.size());
    for (uint32_t p = 0; p < order.size(); ++p) {
        rankOf[order[p]] = p;
    }
    TDrafts drafts(facts, rankOf);
    // Groups in the order their first files come.
    std::unordered_map<cGroupKey, uint32_t, cGroupKeyHash> groupOf;
    groupOf.reserve(facts.size() / 4 + 1);
    std::vector<std::vector<uint32_t>> counted, uncounted;
    // In row order, as the rows lie; each group then sorted into article order.
    for (uint32_t f = 0; f < facts.size(); ++f) {
        if (f + 8 < facts.size()) {
            __builtin_prefetch(rows[f + 8].Author.data());
        }
        const cFileFacts& file = facts[f];
        const std::string& author = rows[file.Row].Author;
        cGroupKey key;
        std::vector<std::vector<uint32_t>>* groups = nullptr;
        if (file.Subject.FileCount > 0) {
            key = {author, file.Subject.FileCount, file.Subject.Text, file.KeyHash};
            groups = &counted;
        } else if (file.Family.InFamily) {
            key = {author, -1, file.Stem(), file.KeyHash};
            groups = &uncounted;
        } else {
            drafts.Add(drafts.Open(), f); // a release of one file
            continue;
        }
        auto [at, fresh] = groupOf.try_emplace(key, static_cast<uint32_t>(groups->size()));
        if (fresh) {
            groups->emplace_back();
        }
        (*groups)[at->second].push_back(f);
    }
    auto byRank = [&rankOf](uint32_t a, uint32_t b) { return rankOf[a] < rankOf[b]; };
    for (std::vector<uint32_t>& group : counted) {
        std::sort(group.begin(), group.end(), byRank);
        GroupCounted(facts, group, drafts);
    }
    for (std::vector<uint32_t>& group : uncounted) {
        std::sort(group.begin(), group.end(), byRank);
        GroupUncounted(facts, group, drafts);
    }

    // Each draft's files in article order, all in one array: a counting
    // sort of the facts by draft.
    std::vector<cDraft>& all = drafts.All();
    std::vector<uint32_t> start(all.size() + 1, 0);
    for (uint32_t d : drafts.DraftOf()) {
        ++start[d + 1];
    }
    for (size_t d = 0; d < all.size(); ++d) {
        start[d + 1] += start[d];
    }
    std::vector<uint32_t> sorted(facts.size());
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (const uint32_t f : order) {
        sorted[next[drafts.DraftOf()[f]]++] = f;
    }
    std::vector<uint32_t> releaseOrder(all.size());
    for (uint32_t d = 0; d < releaseOrder.size(); ++d) {
        releaseOrder[d] = d;
    }
    std::sort(releaseOrder.begin(), releaseOrder.end(),
              [&all](uint32_t a, uint32_t b) { return all[a].FirstRank < all[b].FirstRank; });
    std::vector<cRelease> releases;
    releases.reserve(all.size());
    for (uint32_t d : releaseOrder) {
        const std::span<const uint32_t> files(sorted.data() + start[d], start[d + 1] - start[d]);
        releases.push_back(Finish(all[d], files, facts, rows));
    }
    return releases;
}

} // namespace

std::vector<cRelease> GroupIntoReleases(const std::vector<cBinaryRow>& rows) {
    return GroupRows(rows);
}

std::vector<cRelease> GroupIntoReleases(const std::vector<const cBinaryRow*>& rows) {
    return GroupRows(TPointedRows(rows));
}
