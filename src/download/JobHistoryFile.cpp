#include "download/JobHistoryFile.h"

#include "util/DurableFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace JobHistoryFile {

namespace {

// Version 2 adds to each entry what a retry of a damaged job needs: its
// last word (StateText), its recovery volumes (held back or fetched) and
// whether a password came with it. A file of version 1 is still read: its
// entries have none of these, so a retry of one queues its files again
// but fetches no recovery volume.
constexpr std::string_view kHeaderV1 = "hz-history 1\n";
constexpr std::string_view kHeader = "hz-history 2\n";

std::string PathIn(const std::string& serverFolder, const char* name) {
    std::string path = serverFolder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + name;
}

// Numbers are written in decimal ending in a space, texts as their length,
// a colon and their bytes: any byte may stand in a subject or a path.
class TWriter {
  public:
    void Num(int64_t value) {
        out_ += std::to_string(value);
        out_ += ' ';
    }
    void Text(std::string_view text) {
        out_ += std::to_string(text.size());
        out_ += ':';
        out_ += text;
    }
    void End() { out_ += '\n'; }
    const std::string& Bytes() const { return out_; }

  private:
    std::string out_;
};

// Every read checks what is left; the first thing that does not fit makes
// the reader fail, and it stays failed.
class TReader {
  public:
    explicit TReader(std::string_view bytes) : rest_(bytes) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return rest_.empty(); }
    int64_t Num(char end = ' ') {
        int64_t value = 0;
        const auto [next, error] =
            std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
        const std::size_t used = static_cast<std::size_t>(next - rest_.data());
        if (error != std::errc() || used >= rest_.size() || rest_[used] != end) {
            ok_ = false;
            return 0;
        }
        rest_.remove_prefix(used + 1);
        return value;
    }
    // A count of things each taking at least one byte: no more than left.
    std::size_t Count() {
        const int64_t count = Num();
        if (count < 0 || static_cast<uint64_t>(count) > rest_.size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::size_t>(count);
    }
    std::string Text() {
        const int64_t length = Num(':');
        if (!ok_ || length < 0 || static_cast<uint64_t>(length) > rest_.size()) {
            ok_ = false;
            return {};
        }
        std::string text(rest_.substr(0, static_cast<std::size_t>(length)));
        rest_.remove_prefix(static_cast<std::size_t>(length));
        return text;
    }
    void End() {
        if (!ok_ || rest_.empty() || rest_.front() != '\n') {
            ok_ = false;
            return;
        }
        rest_.remove_prefix(1);
    }

  private:
    std::string_view rest_;
    bool ok_ = true;
};

void PutBinary(TWriter& w, const cQueuedBinary& binary) {
    w.Text(binary.Newsgroup);
    w.Text(binary.Subject);
    w.Num(static_cast<int64_t>(binary.Info.TotalSize));
    w.Num(static_cast<int64_t>(binary.Info.ArticleNumbers.size()));
    for (const int64_t article : binary.Info.ArticleNumbers) {
        w.Num(article);
    }
    w.Num(static_cast<int64_t>(binary.Info.MessageIds.size()));
    for (std::size_t k = 0; k < binary.Info.MessageIds.size(); ++k) {
        w.Text(binary.Info.MessageIds[k]);
    }
    w.Num(static_cast<int64_t>(binary.Info.PartSizes.size()));
    for (const int32_t size : binary.Info.PartSizes) {
        w.Num(size);
    }
}

void PutEntry(TWriter& w, const cHistoryEntry& entry) {
    w.Num(entry.EndedAt);
    w.Num(entry.Size);
    w.Text(entry.Folder);
    const cDownloadJob& job = entry.Job;
    w.Text(job.Name);
    w.Text(job.Folder);
    w.Num(static_cast<int64_t>(job.State));
    w.Num(job.Summary.Decoded);
    w.Num(job.Summary.Damaged);
    w.Num(job.Summary.Failed);
    w.Num(static_cast<int64_t>(job.Files.size()));
    for (const cJobFile& file : job.Files) {
        w.Num(static_cast<int64_t>(file.State));
        w.Text(file.Path);
        PutBinary(w, file.Binary);
    }
    w.Text(job.StateText);
    // Whether one came, not its key: the keyring forgot it with the job's end.
    w.Num(job.PasswordKey.empty() ? 0 : 1);
    w.Num(static_cast<int64_t>(job.Held.size()));
    for (const cQueuedBinary& volume : job.Held) {
        PutBinary(w, volume);
    }
    w.End();
}

template <typename TEnum> bool EnumOf(int64_t value, int64_t last, TEnum& out) {
    if (value < 0 || value > last) {
        return false;
    }
    out = static_cast<TEnum>(value);
    return true;
}

cQueuedBinary GetBinary(TReader& r, const std::string& folder) {
    cQueuedBinary binary;
    binary.Newsgroup = r.Text();
    binary.Subject = r.Text();
    binary.Folder = folder;
    binary.Info.TotalSize = static_cast<uint64_t>(std::max<int64_t>(r.Num(), 0));
    const std::size_t articles = r.Count();
    for (std::size_t k = 0; k < articles && r.Ok(); ++k) {
        binary.Info.ArticleNumbers.push_back(r.Num());
    }
    const std::size_t ids = r.Count();
    for (std::size_t k = 0; k < ids && r.Ok(); ++k) {
        binary.Info.MessageIds.push_back(r.Text());
    }
    const std::size_t sizes = r.Count();
    for (std::size_t k = 0; k < sizes && r.Ok(); ++k) {
        binary.Info.PartSizes.push_back(static_cast<int32_t>(r.Num()));
    }
    return binary;
}

// A job's password is not kept past its end; a key that names none says
// that one came with it.
constexpr const char* kForgottenPasswordKey = "forgotten";

std::optional<cHistoryEntry> GetEntry(TReader& r, const std::string& server, int version) {
    cHistoryEntry entry;
    entry.Server = server;
    entry.EndedAt = r.Num();
    entry.Size = r.Num();
    entry.Folder = r.Text();
    cDownloadJob& job = entry.Job;
    job.Name = r.Text();
    job.Folder = r.Text();
    bool known = EnumOf(r.Num(), static_cast<int64_t>(eJobState::Stopped), job.State);
    job.Summary.Decoded = static_cast<int>(r.Num());
    job.Summary.Damaged = static_cast<int>(r.Num());
    job.Summary.Failed = static_cast<int>(r.Num());
    const std::size_t files = r.Count();
    for (std::size_t f = 0; f < files && r.Ok(); ++f) {
        cJobFile file;
        known = EnumOf(r.Num(), static_cast<int64_t>(eJobFileState::Failed), file.State) && known;
        file.Path = r.Text();
        file.Binary = GetBinary(r, job.Folder);
        job.Files.push_back(std::move(file));
    }
    if (version >= 2) {
        job.StateText = r.Text();
        if (r.Num() != 0) {
            job.PasswordKey = kForgottenPasswordKey;
        }
        const std::size_t held = r.Count();
        for (std::size_t k = 0; k < held && r.Ok(); ++k) {
            job.Held.push_back(GetBinary(r, job.Folder));
        }
    }
    r.End();
    if (!r.Ok() || !known) {
        return std::nullopt;
    }
    return entry;
}

} // namespace

bool Write(const std::string& serverFolder, const std::vector<cHistoryEntry>& entries,
           std::string& message) {
    TWriter w;
    for (const cHistoryEntry& entry : entries) {
        PutEntry(w, entry);
    }
    const std::string bytes = std::string(kHeader) + w.Bytes();
    const cReplaceResult replaced = ReplaceFileDurably(PathIn(serverFolder, kFileName), bytes);
    if (!replaced.Replaced || !replaced.FolderSynced) {
        message = replaced.Message;
        return false;
    }
    return true;
}

std::vector<cHistoryEntry> Read(const std::string& serverFolder, const std::string& server,
                                std::string& message) {
    std::vector<cHistoryEntry> entries;
    const std::string path = PathIn(serverFolder, kFileName);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return entries; // none kept yet
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    const int version = std::string_view(text).starts_with(kHeader)     ? 2
                        : std::string_view(text).starts_with(kHeaderV1) ? 1
                                                                        : 0;
    if (version == 0) {
        message = "The history in " + path + " is not one this program reads; it was left out.";
        return entries;
    }
    // Both headers are of one length.
    static_assert(kHeader.size() == kHeaderV1.size());
    TReader r(std::string_view(text).substr(kHeader.size()));
    while (!r.AtEnd()) {
        std::optional<cHistoryEntry> entry = GetEntry(r, server, version);
        if (!entry) {
            message = "The history in " + path + " is damaged after " +
                      std::to_string(entries.size()) + " entries; the rest was left out.";
            break;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace JobHistoryFile
