/*
 * Judges for each release whether the recovery blocks on the servers make up for its missing
 * articles. Prepare picks each release's par2 index and puts its message ids on one list for the
 * availability check to fetch; indexes_ remembers where each release's bodies begin in that list.
 * Judge then sums the article counts, decodes and parses the index, and turns the rows' part flags
 * into missing byte ranges for JudgeRecovery. The order is Prepare, the check's run, then Judge,
 * with rows in the order the constructor was given.
 */
#include "postprocess/ReleaseRecoveryCheck.h"

#include "download/TYEncDecoder.h"
#include "postprocess/HeldRecoveryVolumes.h"
#include "postprocess/Par2Packets.h"
#include "postprocess/RecoveryVolumeChoice.h"
#include "util/CheckedArithmetic.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string Lowered(std::string text) {
    for (char& c : text) {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool AllPartsThere(const cRowAvailability& row) {
    // all_of is true for an empty list, so without the first test a volume with no known parts
    // would add its blocks to those available.
    return !row.Parts.empty() &&
           std::all_of(row.Parts.begin(), row.Parts.end(), [](uint8_t has) { return has != 0; });
}

} // namespace

std::optional<std::vector<uint8_t>> DecodeYEncFile(const std::vector<std::string>& bodies,
                                                   uint64_t most) {
    std::vector<uint8_t> bytes;
    TYEncDecoder decoder;
    for (const std::string& body : bodies) {
        decoder.Restart();
        decoder.FeedText(body);
        // A part whose CRC is off still goes in: the par2 reader skips the
        // packets it damaged, as it would in a downloaded file.
        if (decoder.Finish() == TYEncDecoder::TStatus::NotYEnc) {
            return std::nullopt;
        }
        const std::span<const unsigned char> data = decoder.Pending();
        const auto offset = static_cast<uint64_t>(decoder.PendingOffset());
        const std::optional<uint64_t> end = hz::CheckedAdd<uint64_t>(offset, data.size());
        // Tested before the buffer grows, since the offset comes from the article: with most at
        // 100, a part of 20 bytes at offset 90 ends at 110 and the whole decode gives nothing.
        if (!end || *end > most) {
            return std::nullopt;
        }
        // Parts may come in any order: the buffer reaches to the furthest end so far, and a gap
        // stays zero until its part is copied in. Bytes 0-99 coming after 100-149 find 150 bytes
        // there and leave the size alone.
        if (bytes.size() < *end) {
            bytes.resize(static_cast<std::size_t>(*end), 0);
        }
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!data.empty()) {
            std::memcpy(bytes.data() + offset, data.data(), data.size());
        }
        // data is a view of the decoder's bytes, so they are copied out before this call.
        decoder.TakePending();
    }
    return bytes;
}

TReleaseRecoveryCheck::TReleaseRecoveryCheck(const std::vector<std::string>& subjects,
                                             const std::vector<cNodeInfo>& rows,
                                             std::vector<cCheckedRelease> releases)
    : subjects_(subjects), rows_(rows), releases_(std::move(releases)) {}

void TReleaseRecoveryCheck::Prepare(TAvailabilityCheck& check) {
    std::vector<std::string> ids;
    // Starts afresh on each call. A release that gets no index keeps an empty Row, which JudgeOne
    // reports as having no par2 files.
    indexes_.assign(releases_.size(), {});
    for (std::size_t r = 0; r < releases_.size(); ++r) {
        std::vector<cListedFile> files;
        for (std::size_t row : releases_[r].Files) {
            // One index serves subjects_ and rows_ alike, so the two must run in parallel.
            files.push_back({PostedFileName(subjects_[row]), rows_[row].TotalSize});
        }
        const std::optional<std::size_t> index = Par2IndexAmong(files);
        if (!index) {
            continue;
        }
        cIndex& wanted = indexes_[r];
        // files was filled in the order of Files, so a position in one is a position in the other.
        wanted.Row = releases_[r].Files[*index];
        const cNodeInfo& info = rows_[*wanted.Row];
        // Row is set by now but Asked stays false: that is how JudgeOne tells an index too large
        // from none at all.
        if (info.TotalSize > kMostIndexBytes) {
            continue;
        }
        wanted.Asked = true;
        // With a first index of 3 parts at places 0-2, the next release's begins at 3. Each part
        // takes one place, even one with an empty id, because JudgeOne looks for part k at
        // FirstBody + k.
        wanted.FirstBody = ids.size();
        for (std::size_t k = 0; k < info.PartCount(); ++k) {
            ids.emplace_back(info.MessageIds[k]); // an empty one: no server gives it
        }
    }
    check.FetchBodies(std::move(ids));
}

std::vector<cReleaseAvailability>
TReleaseRecoveryCheck::Judge(const TAvailabilityCheck& check,
                             const std::vector<cRowAvailability>& rows) const {
    std::vector<cReleaseAvailability> result;
    for (std::size_t r = 0; r < releases_.size(); ++r) {
        result.push_back(JudgeOne(r, check, rows));
    }
    return result;
}

cReleaseAvailability
TReleaseRecoveryCheck::JudgeOne(std::size_t r, const TAvailabilityCheck& check,
                                const std::vector<cRowAvailability>& rows) const {
    const cCheckedRelease& release = releases_[r];
    cReleaseAvailability found;
    // Summed before the early returns below, so a release without a verdict still gets its counts.
    for (std::size_t row : release.Files) {
        found.Articles += rows[row].Articles;
        found.OnServer += rows[row].OnServer;
        found.Available += rows[row].Available;
    }
    // Without a Prepare before it, indexes_ is empty and the release is judged as having no index.
    const cIndex index = r < indexes_.size() ? indexes_[r] : cIndex{};
    found.HasPar2 = index.Row.has_value();
    if (!found.HasPar2) {
        found.Text = "no par2 files";
        return found;
    }
    if (!index.Asked) {
        found.Text = "par2 index too large to fetch for a check";
        return found;
    }
    std::vector<std::string> bodies;
    const std::size_t parts = rows_[*index.Row].PartCount();
    for (std::size_t k = 0; k < parts; ++k) {
        const std::size_t at = index.FirstBody + k;
        // One part missing is enough to give up; a place past the end of the list counts as
        // missing too.
        if (at >= check.Bodies().size() || !check.Bodies()[at]) {
            found.Text = "par2 index not on the servers";
            return found;
        }
        bodies.push_back(*check.Bodies()[at]);
    }
    // Prepare's limit was on the articles' bytes; this one is on the decoded file's end, at twice
    // that: 64 MiB.
    const std::optional<std::vector<uint8_t>> bytes = DecodeYEncFile(bodies, 2 * kMostIndexBytes);
    TPar2Reader reader;
    if (bytes) {
        reader.Read(*bytes);
    }
    // The main packet gives the block size and the list of files covered; without it there is
    // nothing to count blocks by.
    if (!bytes || !reader.Set().HasMain) {
        found.Text = "par2 index unreadable";
        return found;
    }
    found.Recovery = JudgeRecovery(Inputs(release, reader.Set(), rows));
    found.Text = found.Recovery->Text;
    return found;
}

// The set's files matched to the release's posted ones: by name (its case
// too, then without), then, for names posted at random, the rest of each by
// length in order when as many are left on both sides (files of one length
// are cut into blocks alike, so a swap among them changes no count).
cRecoveryInputs TReleaseRecoveryCheck::Inputs(const cCheckedRelease& release, const cPar2Set& set,
                                              const std::vector<cRowAvailability>& rows) const {
    cRecoveryInputs inputs;
    inputs.BlockSize = set.SliceSize;
    std::vector<std::size_t> data; // the release's rows that are not par2 files
    for (std::size_t row : release.Files) {
        const std::string name = PostedFileName(subjects_[row]);
        // A par2 file is not data: a volume lacking an article adds no blocks, but is not listed
        // as uncovered either.
        if (!IsPar2FileName(name)) {
            data.push_back(row);
        } else if (const std::optional<uint32_t> blocks = RecoveryBlocksInName(name);
                   blocks && AllPartsThere(rows[row])) {
            inputs.Volumes.push_back(*blocks);
        }
    }
    std::vector<const cPar2File*> covered;
    for (const cPar2Id& id : set.RecoveryFiles) {
        const auto file = set.Files.find(id);
        if (file != set.Files.end()) {
            covered.push_back(&file->second);
        }
    }
    std::vector<std::optional<std::size_t>> postedAs(covered.size()); // a row of data
    std::vector<bool> taken(data.size(), false);
    // postedAs holds rows, while taken goes by position in data. Both are set together, so no
    // posted file stands for two covered ones, and a later pass leaves earlier matches alone.
    const auto matchBy = [&](auto same) {
        for (std::size_t c = 0; c < covered.size(); ++c) {
            for (std::size_t d = 0; d < data.size() && !postedAs[c]; ++d) {
                if (!taken[d] && same(covered[c]->Name, PostedFileName(subjects_[data[d]]))) {
                    postedAs[c] = data[d];
                    taken[d] = true;
                }
            }
        }
    };
    // The exact pass runs over all files first. With "a.bin" and "A.bin" both in the set, ignoring
    // case at once could give one the other's articles.
    matchBy([](const std::string& a, const std::string& b) { return a == b; });
    matchBy([](const std::string& a, const std::string& b) { return Lowered(a) == Lowered(b); });
    std::vector<std::size_t> restCovered;
    std::vector<std::size_t> restData;
    for (std::size_t c = 0; c < covered.size(); ++c) {
        if (!postedAs[c]) {
            restCovered.push_back(c);
        }
    }
    for (std::size_t d = 0; d < data.size(); ++d) {
        if (!taken[d]) {
            restData.push_back(d);
        }
    }
    // Posted sizes count encoded bytes, so only their order is compared: lengths 500 and 100
    // against posted 1030 and 210 pair 100 with 210 and 500 with 1030. With unequal numbers left,
    // nothing tells which file is the odd one, and none are paired.
    if (!restCovered.empty() && restCovered.size() == restData.size()) {
        std::stable_sort(restCovered.begin(), restCovered.end(), [&](std::size_t a, std::size_t b) {
            return covered[a]->Length < covered[b]->Length;
        });
        std::stable_sort(restData.begin(), restData.end(), [&](std::size_t a, std::size_t b) {
            return rows_[data[a]].TotalSize < rows_[data[b]].TotalSize;
        });
        for (std::size_t i = 0; i < restCovered.size(); ++i) {
            postedAs[restCovered[i]] = data[restData[i]];
            taken[restData[i]] = true;
        }
    }
    for (std::size_t c = 0; c < covered.size(); ++c) {
        cCoveredFile file;
        file.Length = covered[c]->Length;
        if (!postedAs[c]) {
            file.Missing.push_back({0, file.Length}); // never posted
        } else {
            const cNodeInfo& info = rows_[*postedAs[c]];
            const std::vector<uint8_t>& has = rows[*postedAs[c]].Parts;
            // k counts from 0, EstimatedPartRange from 1. Ranges of neighbouring parts may
            // overlap, which is harmless as JudgeRecovery counts a block once.
            for (std::size_t k = 0; k < has.size(); ++k) {
                if (!has[k]) {
                    file.Missing.push_back(
                        EstimatedPartRange(file.Length, k + 1, has.size(), info.PartSizes));
                }
            }
        }
        inputs.Files.push_back(std::move(file));
    }
    for (std::size_t d = 0; d < data.size(); ++d) {
        // A file still not taken lies outside the set; it matters only when some of its articles
        // are lacking.
        if (!taken[d] && rows[data[d]].Available < rows[data[d]].Articles) {
            inputs.Uncovered.push_back(PostedFileName(subjects_[data[d]]));
        }
    }
    return inputs;
}
