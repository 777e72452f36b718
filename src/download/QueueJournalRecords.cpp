/*
 * Turns a journal record into bytes and back. Encoding writes a kind byte taken from the variant's
 * index, then std::visit picks the Put overload that writes the fields through TWriter. Decoding
 * maps the kind byte to a type in DecodeKind, whose Get overload reads the fields through TReader.
 * The bytes carry no field names or tags, so Put and Get of one type must handle the same fields
 * in the same order. TReader remembers the first failure, which lets the Get functions read
 * straight through and leaves the verdict to DecodeKind.
 */
#include "download/QueueJournalRecords.h"

#include "store/HeaderCacheFormat.h"

#include <type_traits>

using HeaderCacheFormat::PutVarint;
using HeaderCacheFormat::UnZigZag;
using HeaderCacheFormat::ZigZag;

namespace {

// Appends to a string the caller owns, which must outlive the writer; EncodeRecord has already put
// the kind byte there.
class TWriter {
  public:
    explicit TWriter(std::string& out) : out_(out) {}
    void U(uint64_t value) { PutVarint(out_, value); }
    // ZigZag moves the sign into the lowest bit, so small negative numbers stay short as varints:
    // -1 is written as 1, and 1 as 2.
    void I(int64_t value) { PutVarint(out_, ZigZag(value)); }
    void S(std::string_view text) {
        U(text.size());
        out_.append(text);
    }

  private:
    std::string& out_;
};

class TReader {
  public:
    explicit TReader(std::string_view bytes) : p_(bytes.data()), end_(p_ + bytes.size()) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return p_ == end_; }
    uint64_t U() {
        uint64_t value = 0;
        // Once ok_ is false no more bytes are taken and later reads give 0 or an empty text, so
        // callers need not test after every field.
        if (ok_ && !HeaderCacheFormat::GetVarint(p_, end_, value)) {
            ok_ = false;
        }
        return ok_ ? value : 0;
    }
    int64_t I() { return UnZigZag(U()); }
    uint32_t U32() {
        const uint64_t value = U();
        // A value too large fails the record instead of being cut to fit: 4294967296 would
        // otherwise come back as 0 and name the wrong binary or part.
        ok_ = ok_ && value <= UINT32_MAX;
        return static_cast<uint32_t>(value);
    }
    uint8_t U8() {
        const uint64_t value = U();
        ok_ = ok_ && value <= UINT8_MAX;
        return static_cast<uint8_t>(value);
    }
    bool B() { return U8() != 0; }
    std::string S() {
        const uint64_t length = U();
        // The length is compared with the bytes left before p_ moves, so p_ cannot pass end_. With
        // 3 bytes left a length of 5 fails, while 3 is taken and leaves the reader at its end.
        if (!ok_ || length > static_cast<uint64_t>(end_ - p_)) {
            ok_ = false;
            return {};
        }
        std::string text(p_, static_cast<size_t>(length));
        p_ += length;
        return text;
    }
    // A count of items that take at least one byte each: never more than
    // the bytes left, so a damaged count cannot make a huge allocation.
    uint64_t Count() {
        const uint64_t count = U();
        ok_ = ok_ && count <= static_cast<uint64_t>(end_ - p_);
        return ok_ ? count : 0;
    }

  private:
    const char* p_;
    const char* end_;
    bool ok_ = true;
};

using namespace QueueRecord;

// Even an empty binary takes three bytes (two empty texts and a part count of 0), and a part takes
// at least three too, so a count written here stays within the limit that Count() sets when
// reading.
void PutBinaries(TWriter& w, const std::vector<cJournalBinary>& binaries) {
    w.U(binaries.size());
    for (const cJournalBinary& binary : binaries) {
        w.S(binary.Newsgroup);
        w.S(binary.Subject);
        w.U(binary.Parts.size());
        for (const cJournalPart& part : binary.Parts) {
            w.S(part.MessageId);
            w.I(part.ArticleNo);
            w.I(part.Size);
        }
    }
}
void Put(TWriter& w, const cJobAdded& r) {
    w.U(r.Job);
    w.S(r.Name);
    w.S(r.Folder);
    w.U(r.State);
    PutBinaries(w, r.Binaries);
}
void Put(TWriter& w, const cArticleDone& r) {
    w.U(r.Job);
    w.U(r.Binary);
    w.U(r.Part);
    w.U(r.Crc);
    w.I(r.Offset);
    w.I(r.Length);
}
void Put(TWriter& w, const cArticleNotDone& r) {
    w.U(r.Job);
    w.U(r.Binary);
    w.U(r.Part);
}
void Put(TWriter& w, const cBinaryWorkFile& r) {
    w.U(r.Job);
    w.U(r.Binary);
    w.S(r.Path);
}
void Put(TWriter& w, const cBinaryFinished& r) {
    w.U(r.Job);
    w.U(r.Binary);
    w.U(r.Damaged ? 1 : 0);
}
void Put(TWriter& w, const cJobStateChanged& r) {
    w.U(r.Job);
    w.U(r.State);
}
void Put(TWriter& w, const cJobRemoved& r) {
    w.U(r.Job);
}
void Put(TWriter& w, const cJobMoved& r) {
    w.U(r.Job);
    w.U(r.Index);
}
void Put(TWriter& w, const cQueuePaused& r) {
    w.U(r.Paused ? 1 : 0);
}
void Put(TWriter& w, const cJobSources& r) {
    w.U(r.Job);
    w.U(r.Sources.size());
    for (const cJournalSource& source : r.Sources) {
        w.S(source.Server);
        w.U(source.Articles);
        w.U(source.Fill ? 1 : 0);
    }
}
void Put(TWriter& w, const cJobHeldVolumes& r) {
    w.U(r.Job);
    PutBinaries(w, r.Volumes);
}
void Put(TWriter& w, const cJobPasswordKept& r) {
    w.U(r.Job);
    w.S(r.Key);
}
void Put(TWriter& w, const cPartFileKept& r) {
    w.U(r.Job);
    w.U(r.Binary);
    w.U(r.Part);
    // Length and Crc follow even when Path is empty, since Get reads all six fields whatever the
    // path is.
    w.S(r.Path);
    w.I(r.Length);
    w.U(r.Crc);
}

// Items are read one by one rather than sized from their count, so a
// damaged count costs no more memory than the bytes that follow it.
void GetBinaries(TReader& r, std::vector<cJournalBinary>& v) {
    // Count() consumes bytes, so it runs once, in the loop's initialiser. Testing Ok() each round
    // stops at the first bad field instead of adding empty items up to the count.
    for (uint64_t b = 0, binaries = r.Count(); b < binaries && r.Ok(); ++b) {
        cJournalBinary& binary = v.emplace_back();
        binary.Newsgroup = r.S();
        binary.Subject = r.S();
        for (uint64_t p = 0, parts = r.Count(); p < parts && r.Ok(); ++p) {
            cJournalPart& part = binary.Parts.emplace_back();
            part.MessageId = r.S();
            part.ArticleNo = r.I();
            part.Size = r.I();
        }
    }
}
void Get(TReader& r, cJobAdded& v) {
    v.Job = r.U();
    v.Name = r.S();
    v.Folder = r.S();
    v.State = r.U8();
    GetBinaries(r, v.Binaries);
}
void Get(TReader& r, cArticleDone& v) {
    v.Job = r.U();
    v.Binary = r.U32();
    v.Part = r.U32();
    v.Crc = r.U32();
    v.Offset = r.I();
    v.Length = r.I();
}
void Get(TReader& r, cArticleNotDone& v) {
    v.Job = r.U();
    v.Binary = r.U32();
    v.Part = r.U32();
}
void Get(TReader& r, cBinaryWorkFile& v) {
    v.Job = r.U();
    v.Binary = r.U32();
    v.Path = r.S();
}
void Get(TReader& r, cBinaryFinished& v) {
    v.Job = r.U();
    v.Binary = r.U32();
    v.Damaged = r.B();
}
void Get(TReader& r, cJobStateChanged& v) {
    v.Job = r.U();
    v.State = r.U8();
}
void Get(TReader& r, cJobRemoved& v) {
    v.Job = r.U();
}
void Get(TReader& r, cJobMoved& v) {
    v.Job = r.U();
    v.Index = r.U();
}
void Get(TReader& r, cQueuePaused& v) {
    v.Paused = r.B();
}
void Get(TReader& r, cJobSources& v) {
    v.Job = r.U();
    for (uint64_t s = 0, sources = r.Count(); s < sources && r.Ok(); ++s) {
        cJournalSource& source = v.Sources.emplace_back();
        source.Server = r.S();
        source.Articles = r.U();
        source.Fill = r.B();
    }
}
void Get(TReader& r, cJobHeldVolumes& v) {
    v.Job = r.U();
    GetBinaries(r, v.Volumes);
}
void Get(TReader& r, cJobPasswordKept& v) {
    v.Job = r.U();
    v.Key = r.S();
}
void Get(TReader& r, cPartFileKept& v) {
    v.Job = r.U();
    v.Binary = r.U32();
    v.Part = r.U32();
    v.Path = r.S();
    v.Length = r.I();
    v.Crc = r.U32();
}

// Finds the type for a kind known only at run time by trying the variant's indexes from 0 upwards.
// Kind 2 passes through DecodeKind<0> and DecodeKind<1> and is read as a cArticleNotDone by
// DecodeKind<2>; a kind past the last alternative ends in the else branch.
template <size_t Kind> std::optional<cJournalRecord> DecodeKind(size_t kind, TReader& reader) {
    if constexpr (Kind < std::variant_size_v<cJournalRecord>) {
        if (kind != Kind) {
            return DecodeKind<Kind + 1>(kind, reader);
        }
        std::variant_alternative_t<Kind, cJournalRecord> value;
        Get(reader, value);
        // Ok() catches a field cut short or out of range, AtEnd() bytes left over. A field added
        // to an existing type would therefore make its records already on disk fail here.
        if (!reader.Ok() || !reader.AtEnd()) {
            return std::nullopt;
        }
        return cJournalRecord{std::move(value)};
    } else {
        return std::nullopt;
    }
}

} // namespace

std::string EncodeRecord(const cJournalRecord& record) {
    std::string out;
    // Adding one keeps 0 as a kind that is never written: cJobAdded gives 1 and cPartFileKept, the
    // thirteenth alternative, gives 13. Reordering the variant would change what the stored
    // numbers mean.
    out.push_back(static_cast<char>(record.index() + 1));
    TWriter writer(out);
    std::visit([&](const auto& value) { Put(writer, value); }, record);
    return out;
}

std::optional<cJournalRecord> DecodeRecord(std::string_view payload) {
    if (payload.empty() || payload.front() == 0) {
        return std::nullopt;
    }
    // The cast goes through uint8_t because a byte above 127 would become a huge number where char
    // is signed. Byte 13 gives index 12, cPartFileKept; byte 14 gives 13, which no alternative
    // has, so the result is nullopt.
    const auto kind = static_cast<size_t>(static_cast<uint8_t>(payload.front())) - 1;
    TReader reader(payload.substr(1));
    return DecodeKind<0>(kind, reader);
}
