// The kept assembly: the rows of the last assembly stored beside the cache
// file, with the places of their texts in it, and opened again while the
// cache is as it was.
#include "store/StoredAssemblyFile.h"
#include "store/TFileHeaderCacheParts.h"

#include <algorithm>

using namespace HeaderCacheFormat;
using namespace HeaderCacheFiles;

std::shared_ptr<const void> TFileHeaderCache::LendMessageIds() const {
    if (memory_) {
        return memory_->LendMessageIds();
    }
    // What holds the texts now: the mapping and the blocks written since.
    struct cLent {
        std::shared_ptr<const cMapping> Mapping;
        std::vector<std::shared_ptr<const std::string>> Written;
    };
    auto lent = std::make_shared<cLent>();
    lent->Mapping = mapping_;
    lent->Written.assign(written_.begin(), written_.end());
    return lent;
}

// Where the texts the cache hands out lie in the file: the mapping, and the
// blocks written since it was made, looked up by address.
class TFileHeaderCache::TTextPlaces {
  public:
    explicit TTextPlaces(const TFileHeaderCache& cache) {
        if (cache.map_ != nullptr) {
            places_.push_back({Address(cache.map_), cache.mapSize_, 0});
        }
        for (size_t b = 0; b < cache.written_.size(); ++b) {
            places_.push_back({Address(cache.written_[b]->data()), cache.written_[b]->size(),
                               cache.writtenAt_[b]});
        }
        std::sort(places_.begin(), places_.end(),
                  [](const cPlace& a, const cPlace& b) { return a.From < b.From; });
    }
    // Where text lies in the file; false for a text that is not the cache's.
    bool FileOffsetOf(std::string_view text, uint64_t& at) {
        const uintptr_t p = Address(text.data());
        if (last_ >= places_.size() || !Holds(places_[last_], p, text.size())) {
            const auto after = std::upper_bound(
                places_.begin(), places_.end(), p,
                [](uintptr_t address, const cPlace& place) { return address < place.From; });
            if (after == places_.begin() || !Holds(*(after - 1), p, text.size())) {
                return false;
            }
            last_ = static_cast<size_t>(after - places_.begin()) - 1;
        }
        at = places_[last_].At + (p - places_[last_].From);
        return true;
    }

  private:
    struct cPlace {
        uintptr_t From = 0;
        size_t Size = 0;
        uint64_t At = 0; // where it starts in the file
    };
    static uintptr_t Address(const char* p) { return reinterpret_cast<uintptr_t>(p); }
    static bool Holds(const cPlace& place, uintptr_t p, size_t size) {
        return p >= place.From && p - place.From <= place.Size &&
               size <= place.Size - (p - place.From);
    }
    std::vector<cPlace> places_;
    size_t last_ = 0;
};

bool TFileHeaderCache::StoreAssembly(const cStoredAssembly& stored) {
    // The assembly met a damaged block: the file is cut before it, the rows
    // would name a file that is gone, and the user hears of the cut.
    if (CutDamage()) {
        return false;
    }
    if (memory_) {
        return memory_->StoreAssembly(stored);
    }
    // An assembly of the cache before a change (a cut, a batch, a drop)
    // names posts that moved: nothing is kept.
    if (stored.First + stored.Posts != offsets_.size() || stored.High != range_.High) {
        return true;
    }
    StoredAssemblyFile::TWriter writer(stored.Low, stored.High, stored.Posts);
    TTextPlaces places(*this);
    uint64_t at = 0;
    for (size_t row = 0; row < stored.Rows(); ++row) {
        const uint64_t begin = stored.PartStarts[row];
        const uint64_t end = stored.PartStarts[row + 1];
        if (!places.FileOffsetOf(stored.Authors[row], at)) {
            return true; // not a text of this cache: nothing is kept
        }
        const auto missing = static_cast<uint64_t>(std::count(
            stored.Parts.begin() + static_cast<ptrdiff_t>(begin),
            stored.Parts.begin() + static_cast<ptrdiff_t>(end), cStoredAssembly::kMissingPart));
        writer.AddRow(stored.Captions[row], at, stored.Authors[row].size(), stored.Dates[row],
                      end - begin, missing);
        for (uint64_t part = begin; part < end; ++part) {
            if (stored.Parts[part] == cStoredAssembly::kMissingPart) {
                writer.AddMissing();
                continue;
            }
            const cCachedPartRef ref = PartAt(stored.First + stored.Parts[part], false);
            if (ref.MessageId.empty()) {
                at = 0;
            } else if (!places.FileOffsetOf(ref.MessageId, at)) {
                return true;
            }
            writer.AddPart(ref.ArticleNo, at, ref.MessageId.size(), stored.Sizes[part]);
        }
    }
    const std::string file = StoredAssemblyFile::FileFor(file_);
    std::string why;
    if (!writer.Write(file, StateStamp(), why)) {
        message_ = "The rows of the header cache could not be saved to " + file + " (" + why +
                   "); the headers are assembled again when the group is next chosen.";
        return false;
    }
    return true;
}

uint64_t TFileHeaderCache::StateStamp() const {
    std::string state;
    PutI64(state, static_cast<int64_t>(fileSize_));
    PutI64(state, range_.Low);
    PutI64(state, range_.High);
    PutI64(state, static_cast<int64_t>(offsets_.size()));
    return Checksum(state.data(), state.size());
}

bool TFileHeaderCache::OpenStoredAssembly(int64_t low, StoredAssemblyFile::TReader& kept) const {
    // The kept rows point at ids in the file as mapped: blocks written since
    // the open are not in the mapping (and the file size names them anyway).
    if (memory_ || !written_.empty() || map_ == nullptr) {
        return false;
    }
    // The kept file names the state of the cache it was made from: any
    // block added or dropped since, here or by another program, changes it.
    return kept.Open(StoredAssemblyFile::FileFor(file_), StateStamp(), {map_, mapSize_}) &&
           kept.Low() == low && kept.High() == range_.High;
}
