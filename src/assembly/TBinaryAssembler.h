#pragma once

#include "assembly/IAssemblySink.h"
#include "assembly/TCandidateArray.h"
#include "assembly/TCandidateIndex.h"
#include "assembly/TCandidateOrder.h"
#include "assembly/cBinaryRow.h"
#include "assembly/cTopThread.h"
#include "nntp/cPost.h"
#include "store/THeaderCache.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// "'<message>' has occured while parsing posts.": the status text (and
// message box) that ends an assembly stopped by a failure.
std::string AssemblyFailureText(const std::string& message);

// An author as the rows show it: its encoded words decoded.
std::string ReadAuthor(std::string_view author);

// Rebuilds the binaries that posters split into numbered parts from one
// fetch's overviews and hands every complete one to the sink as a row (and,
// when asked, those still missing a part once the walk is over).
//
// Posts are walked once in arrival order. A part goes to the first open
// candidate (in the candidate array's current order) with the same template
// and part count whose slot for it is still empty; if there is none it
// starts a new candidate, so a repost of a part already filled everywhere
// opens a second copy of the file. A complete candidate becomes a row and is
// removed by moving the last candidate into its place, which changes the
// order later searches meet the candidates in. Candidates are indexed by
// (template, part count), each index entry keeping its candidates in array
// order (TCandidateOrder), so a search looks only at candidates that can
// match, skips those that hold the part already, and still picks the one a
// walk over the whole array would pick.
class TBinaryAssembler {
  public:
    // stop, when given, is a Stop request that may be set from another
    // thread: the assembly then ends soon (Stopped() says so), the rows
    // completed before it handed over.
    explicit TBinaryAssembler(IAssemblySink& sink, size_t rowBatchSize = 256,
                              const std::atomic<bool>* stop = nullptr);

    // Replaces every subject by what ReadSubject reads of it (encoded words
    // decoded, "%20" as a space), assembles and flushes the last batch.
    // Returns false when a failure stopped it (FailureMessage() then says
    // why; rows completed before it have been handed over).
    bool AssemblePosts(cPostsArray& posts);
    // Assembles the cache's posts in article order, with the rows
    // AssemblePosts gives for the same posts. The cache hands out its
    // subjects analysed and its texts as views: no post is copied.
    bool AssembleCache(const THeaderCache& cache);
    // Before AssembleCache: what it finds is also written to record (each
    // row's parts by post index), for ReplayCache to make the rows again.
    void RecordInto(cStoredAssembly* record) { record_ = record; }
    // Makes the rows stored lists again from the cache they were recorded
    // from, as unchanged, in the same order, without walking the posts.
    bool ReplayCache(const THeaderCache& cache, StoredAssemblyFile::TReader& kept);
    bool Stopped() const { return stopped_; }
    // After a whole walk, the files still missing a part are handed over
    // too, after the complete ones, in the order of the posts that started
    // them, each with its gaps (IsComplete() false). Off by default: a list
    // of files shows complete ones only. Replaying kept rows hands them
    // over, or leaves them out, the same way.
    void KeepIncomplete(bool keep) { keepIncomplete_ = keep; }

    const std::string& FailureMessage() const { return failureMessage_; }
    // Every row handed over, the incomplete ones among them counted apart.
    int64_t RowsAppended() const { return rowsAppended_; }
    int64_t IncompleteRowsAppended() const { return incompleteRowsAppended_; }
    size_t OpenCandidates() const { return topThreads_.size(); }

  private:
    // What the walk needs of one post, from either source.
    struct cPartPost {
        uint32_t Index = 0;
        int32_t Size = 0;
        TDateTime DateTime = 0;
    };
    // Walks count posts, process(i) each; stops on a Stop request or a failure.
    template <class Process> bool Walk(size_t count, Process process);
    void ProcessPost(uint32_t postIndex);
    // templateId: the cache's number for templ, or none.
    void ProcessPart(const cPartPost& post, std::string_view templ, uint32_t templateId);
    // The index entry of templ (with partCount_), made when missing.
    cCandidateEntry* EntryOf(std::string_view templ, uint32_t templateId);
    // A new entry for templ (hash: its HashOf), known to be missing.
    cCandidateEntry* NewEntry(std::string_view templ, size_t hash, uint32_t templateId);
    // entry, found again by templateId from now on (when there is one).
    cCandidateEntry* Numbered(cCandidateEntry* entry, uint32_t templateId) {
        if (templateId != cCachedPostFacts::kNoTemplateId) {
            Number(entry, templateId);
        }
        return entry;
    }
    void Number(cCandidateEntry* entry, uint32_t templateId);
    // A new candidate for the current post, filed under entry's key.
    void StartTopThread(const cPartPost& post, cCandidateEntry& entry);
    void CompleteTopThread(int32_t index);
    // The candidates left at the end of a whole walk, as incomplete rows
    // (handed over when asked for, recorded always).
    void ListIncomplete();
    void IncompleteRow(const cTopThread& c);
    // Whether an open candidate is worth a row of its own.
    static bool WorthListing(const TPartSlots& parts);
    // The post of the lowest part filled: part 1 of a complete file, whose
    // subject is the row's caption.
    static uint32_t LowestPartPost(const TPartSlots& parts);
    // A post's subject as the assembly read it.
    std::string SubjectOf(uint32_t postIndex) const;
    void MoveLastCandidateTo(int32_t index);
    void FillPartArticles(const TPartSlots& parts, cNodeInfo& info);
    // The author of the post that started c, as the posts or the cache hold it.
    std::string_view AuthorOf(const cTopThread& c) const;
    void ReplayRow(StoredAssemblyFile::TReader& kept);
    // Sets info's ids from parts_, borrowed when the cache lends them.
    void SetIds(cNodeInfo& info);
    void AddRow(cBinaryRow&& row);
    // author: the row's as the cache holds it, so the kept rows can point at it.
    void Record(const cTopThread& c, const cBinaryRow& row, std::string_view author);
    void FlushRows();
    const TPartSlots& PartsAt(int32_t position) const;

    IAssemblySink& sink_;
    size_t rowBatchSize_;
    const std::atomic<bool>* stop_;
    bool stopped_ = false;
    bool keepIncomplete_ = false;
    // The posts walked: the fetch's array or a cache.
    cPostsArray* posts_ = nullptr;
    const THeaderCache* cache_ = nullptr;
    cStoredAssembly* record_ = nullptr;
    // What keeps the cache's message-ids for the rows, when it lends them.
    std::shared_ptr<const void> lender_;
    TCandidateArray topThreads_;
    TCandidateIndex index_;
    // The entries of the templates a cache numbers, by number, so that a
    // cached post finds its candidates without hashing its template.
    std::vector<cCandidateEntry*> entryOfTemplate_;
    std::vector<cBinaryRow> pendingRows_;
    int64_t rowsAppended_ = 0;
    int64_t incompleteRowsAppended_ = 0;
    std::string failureMessage_;
    // The current post's analysis.
    int32_t partNo_ = 0;
    int32_t partCount_ = 0;
    std::string template_;
    std::string readSubject_;
    // A completed file's parts, read from a cache once each.
    std::vector<cCachedPartRef> parts_;
};
