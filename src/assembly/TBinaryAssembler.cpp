#include "assembly/TBinaryAssembler.h"

#include "util/EncodedWords.h"
#include "util/SubjectAnalysis.h"

#include <algorithm>
#include <exception>
#include <span>

std::string AssemblyFailureText(const std::string& message) {
    return "'" + message + "' has occured while parsing posts.";
}

std::string ReadAuthor(std::string_view author) {
    std::string decoded;
    if (MayHoldEncodedWords(author) && DecodeEncodedWords(author, decoded)) {
        return decoded;
    }
    return std::string(author);
}

TBinaryAssembler::TBinaryAssembler(IAssemblySink& sink, size_t rowBatchSize,
                                   const std::atomic<bool>* stop)
    : sink_(sink), rowBatchSize_(std::max<size_t>(rowBatchSize, 1)), stop_(stop) {}

const TPartSlots& TBinaryAssembler::PartsAt(int32_t position) const {
    return topThreads_[static_cast<size_t>(position)].Parts;
}

template <class Process> bool TBinaryAssembler::Walk(size_t count, Process process) {
    failureMessage_.clear();
    stopped_ = false;
    bool ok = true;
    // The Stop request is looked at every few thousand posts: often enough
    // to end within a blink, rarely enough to cost nothing.
    constexpr size_t kStopCheckInterval = 4096;
    for (size_t i = 0; i < count; ++i) {
        if (stop_ && i % kStopCheckInterval == 0 && stop_->load(std::memory_order_relaxed)) {
            stopped_ = true;
            break;
        }
        try {
            process(static_cast<uint32_t>(i));
        } catch (const std::exception& e) {
            failureMessage_ = e.what();
            ok = false;
        } catch (...) {
            failureMessage_ = "Unknown failure";
            ok = false;
        }
        if (!ok) {
            break;
        }
    }
    // Rows completed before a failure stay; open candidates are incomplete
    // files, listed only after a whole walk, else dropped without a word.
    try {
        if (ok && !stopped_) {
            ListIncomplete();
        }
        FlushRows();
    } catch (const std::exception& e) {
        if (ok) {
            failureMessage_ = e.what();
        }
        ok = false;
    }
    topThreads_.Clear();
    index_.Clear();
    entryOfTemplate_ = {};
    posts_ = nullptr;
    cache_ = nullptr;
    lender_.reset();
    return ok;
}

bool TBinaryAssembler::AssemblePosts(cPostsArray& posts) {
    posts_ = &posts;
    return Walk(posts.size(), [this](uint32_t i) { ProcessPost(i); });
}

bool TBinaryAssembler::AssembleCache(const THeaderCache& cache) {
    cache_ = &cache;
    lender_ = cache.LendMessageIds();
    return Walk(cache.Count(), [this](uint32_t i) {
        const cCachedPostFacts facts = cache_->Facts(i);
        if (!facts.Binary) {
            return;
        }
        partNo_ = facts.PartNo;
        partCount_ = facts.PartCount;
        // A cache written before byte counts were read from 0 up may still
        // hold a negative one.
        ProcessPart({i, std::max(facts.Size, 0), facts.DateTime}, facts.Template, facts.TemplateId);
    });
}

bool TBinaryAssembler::ReplayCache(const THeaderCache& cache, StoredAssemblyFile::TReader& kept) {
    cache_ = &cache;
    lender_ = cache.LendMessageIds();
    // The incomplete rows are kept last: left out, they are not even read.
    return Walk(keepIncomplete_ ? kept.Rows() : kept.CompleteRows(),
                [&](uint32_t) { ReplayRow(kept); });
}

void TBinaryAssembler::ReplayRow(StoredAssemblyFile::TReader& kept) {
    const StoredAssemblyFile::cRowHead head = kept.NextRow();
    cBinaryRow made;
    made.Caption = head.Caption;
    made.Author = ReadAuthor(head.Author);
    made.Info.DateTime = head.Date;
    cNodeInfo& info = made.Info;
    info.PartsMissing = static_cast<size_t>(head.Missing);
    const auto count = static_cast<size_t>(head.Parts);
    info.ArticleNumbers.resize(count);
    info.PartSizes.resize(count);
    parts_.clear();
    for (size_t i = 0; i < count; ++i) {
        const StoredAssemblyFile::cPart part = kept.NextPart();
        parts_.push_back({part.ArticleNo, part.MessageId});
        info.ArticleNumbers[i] = part.ArticleNo;
        info.PartSizes[i] = std::max(part.Size, 0);
        info.TotalSize += static_cast<uint64_t>(info.PartSizes[i]);
    }
    SetIds(info);
    AddRow(std::move(made));
}

void TBinaryAssembler::ProcessPost(uint32_t postIndex) {
    cPost& post = (*posts_)[postIndex];
    if (SubjectNeedsReading(post.Subject) && ReadSubject(post.Subject, readSubject_)) {
        post.Subject.swap(readSubject_);
    }
    if (IsSubjectBinary(post.Subject, partNo_, partCount_, template_)) {
        ProcessPart({postIndex, std::max(post.Size, 0), post.DateTime}, template_,
                    cCachedPostFacts::kNoTemplateId);
    }
}

cCandidateEntry* TBinaryAssembler::EntryOf(std::string_view templ, uint32_t templateId) {
    if (templateId != cCachedPostFacts::kNoTemplateId && templateId < entryOfTemplate_.size() &&
        entryOfTemplate_[templateId] != nullptr) {
        return entryOfTemplate_[templateId];
    }
    const size_t hash = TCandidateIndex::HashOf(templ, partCount_);
    if (cCandidateEntry* found = index_.Find(templ, partCount_, hash)) {
        return Numbered(found, templateId);
    }
    return NewEntry(templ, hash, templateId);
}

cCandidateEntry* TBinaryAssembler::NewEntry(std::string_view templ, size_t hash,
                                            uint32_t templateId) {
    return Numbered(index_.Add(templ, partCount_, hash), templateId);
}

void TBinaryAssembler::Number(cCandidateEntry* entry, uint32_t templateId) {
    if (templateId >= entryOfTemplate_.size()) {
        entryOfTemplate_.resize(static_cast<size_t>(templateId) + 1);
    }
    entryOfTemplate_[templateId] = entry;
    entry->TemplateId = templateId;
}

// The current post announces part partNo_ of partCount_ of templ.
void TBinaryAssembler::ProcessPart(const cPartPost& post, std::string_view templ,
                                   uint32_t templateId) {
    if (partCount_ <= 0) {
        return;
    }
    if (partNo_ == 1 && partCount_ == 1) {
        // Every "1 of 1" post is a file of its own, even a repost.
        StartTopThread(post, *EntryOf(templ, templateId));
        CompleteTopThread(static_cast<int32_t>(topThreads_.size()) - 1);
        return;
    }
    if (partNo_ < 1 || partNo_ > partCount_) {
        return; // part 0 (a description) or an impossible number
    }
    // A repost never replaces the part already matched: the part goes to the
    // first candidate still lacking it (a new key has none).
    cCandidateEntry* found = EntryOf(templ, templateId);
    const int32_t candidate = found->Order.FirstLacking(
        partNo_, [this](int32_t position) { return !PartsAt(position).IsFilled(partNo_); });
    if (candidate < 0) {
        StartTopThread(post, *found);
        return;
    }
    cTopThread& c = topThreads_[static_cast<size_t>(candidate)];
    c.Parts.Fill(partNo_, post.Size, post.Index);
    found->Order.CountPart(candidate, partNo_);
    if (partNo_ == 1) {
        c.DateTime = post.DateTime;
    }
    if (c.Parts.IsComplete()) {
        CompleteTopThread(candidate);
    }
}

void TBinaryAssembler::StartTopThread(const cPartPost& post, cCandidateEntry& entry) {
    const auto position = static_cast<int32_t>(topThreads_.size());
    cTopThread& c = topThreads_.emplace_back(&entry, post.Index, partCount_);
    c.Parts.Fill(partNo_, post.Size, post.Index);
    if (partNo_ == 1) {
        c.DateTime = post.DateTime;
    }
    // The new candidate goes last, so its position is the largest one listed.
    entry.Order.Add(position, c.Parts,
                    [this](int32_t p) -> const TPartSlots& { return PartsAt(p); });
}

void TBinaryAssembler::CompleteTopThread(int32_t index) {
    cTopThread& c = topThreads_[static_cast<size_t>(index)];
    cBinaryRow row;
    row.Info.TotalSize = c.Parts.TotalSize();
    row.Info.DateTime = c.DateTime;
    FillPartArticles(c.Parts, row.Info);
    row.Caption = SubjectOf(LowestPartPost(c.Parts));
    // As the posts or the cache hold it: the kept rows point at the cache's.
    const std::string_view author = AuthorOf(c);
    row.Author = ReadAuthor(author);
    if (record_ != nullptr) {
        Record(c, row, author);
    }
    AddRow(std::move(row));

    cCandidateEntry* entry = c.Entry;
    entry->Order.Remove(index, c.Parts);
    if (entry->Order.Empty()) {
        if (entry->TemplateId != cCachedPostFacts::kNoTemplateId) {
            entryOfTemplate_[entry->TemplateId] = nullptr;
        }
        index_.Remove(entry);
    }
    MoveLastCandidateTo(index);
    topThreads_.pop_back();
}

std::string_view TBinaryAssembler::AuthorOf(const cTopThread& c) const {
    return posts_ ? std::string_view((*posts_)[c.FirstPost].Author)
                  : cache_->Facts(c.FirstPost).Author;
}

bool TBinaryAssembler::WorthListing(const TPartSlots& parts) {
    // A file of which less than a quarter was seen is beyond what a
    // recovery set of the usual size repairs, so it is not listed, save
    // for a short one; the bound also keeps a flood of lone posts that
    // announce huge part counts from making rows of millions of gaps.
    constexpr int64_t kAlwaysListedParts = 16;
    constexpr int64_t kSeenShare = 4;
    const int64_t count = parts.PartCount();
    return count <= kAlwaysListedParts || count <= kSeenShare * int64_t{parts.Filled()};
}

void TBinaryAssembler::ListIncomplete() {
    if (!keepIncomplete_ && record_ == nullptr) {
        return;
    }
    // The array's order depends on which files completed when; the posts
    // that started the candidates give an order of their own.
    std::vector<std::pair<uint32_t, uint32_t>> open; // first post, position
    for (size_t i = 0; i < topThreads_.size(); ++i) {
        if (WorthListing(topThreads_[i].Parts)) {
            open.emplace_back(topThreads_[i].FirstPost, static_cast<uint32_t>(i));
        }
    }
    std::sort(open.begin(), open.end());
    for (const auto& [first, position] : open) {
        IncompleteRow(topThreads_[position]);
    }
}

void TBinaryAssembler::IncompleteRow(const cTopThread& c) {
    const int32_t count = c.Parts.PartCount();
    // The post of every part, kMissingPart where none was seen.
    std::vector<uint32_t> postOf(static_cast<size_t>(count), cStoredAssembly::kMissingPart);
    for (const cExpectedPart& slot : c.Parts.InPartOrder()) {
        if (slot.PartNo != 0) {
            postOf[static_cast<size_t>(slot.PartNo - 1)] = slot.PostIndex;
        }
    }
    cBinaryRow row;
    cNodeInfo& info = row.Info;
    info.PartsMissing = static_cast<size_t>(count - c.Parts.Filled());
    info.ArticleNumbers.assign(postOf.size(), 0);
    info.PartSizes.assign(postOf.size(), 0);
    parts_.assign(postOf.size(), cCachedPartRef{});
    for (const cExpectedPart& slot : c.Parts.InPartOrder()) {
        if (slot.PartNo == 0) {
            continue;
        }
        const auto i = static_cast<size_t>(slot.PartNo - 1);
        parts_[i] = posts_ != nullptr ? cCachedPartRef{(*posts_)[slot.PostIndex].ArticleNo,
                                                       (*posts_)[slot.PostIndex].MessageId}
                                      : cache_->PartRefAt(slot.PostIndex);
        info.ArticleNumbers[i] = parts_[i].ArticleNo;
        info.PartSizes[i] = slot.Size;
        info.TotalSize += static_cast<uint64_t>(slot.Size);
    }
    SetIds(info);
    const uint32_t lowest = LowestPartPost(c.Parts);
    row.Caption = SubjectOf(lowest);
    // Part 1's date, or else that of the lowest part seen: a row without a
    // date would sort as the oldest of all.
    info.DateTime = c.DateTime != 0     ? c.DateTime
                    : posts_ != nullptr ? (*posts_)[lowest].DateTime
                                        : cache_->Facts(lowest).DateTime;
    const std::string_view author = AuthorOf(c);
    row.Author = ReadAuthor(author);
    if (record_ != nullptr) {
        record_->Captions.push_back(row.Caption);
        record_->Authors.push_back(author);
        record_->Dates.push_back(info.DateTime);
        record_->Parts.insert(record_->Parts.end(), postOf.begin(), postOf.end());
        record_->Sizes.insert(record_->Sizes.end(), info.PartSizes.begin(), info.PartSizes.end());
        record_->PartStarts.push_back(record_->Parts.size());
    }
    if (keepIncomplete_) {
        AddRow(std::move(row));
    }
}

uint32_t TBinaryAssembler::LowestPartPost(const TPartSlots& parts) {
    for (const cExpectedPart& slot : parts.InPartOrder()) {
        if (slot.PartNo != 0) {
            return slot.PostIndex;
        }
    }
    return 0; // no part filled: never a candidate
}

std::string TBinaryAssembler::SubjectOf(uint32_t postIndex) const {
    if (posts_ != nullptr) {
        return (*posts_)[postIndex].Subject; // read in place by ProcessPost
    }
    const cCachedPostFacts facts = cache_->Facts(postIndex);
    return SubjectFromTemplate(facts.Template, facts.Place, facts.PartNo);
}

void TBinaryAssembler::AddRow(cBinaryRow&& row) {
    incompleteRowsAppended_ += row.IsComplete() ? 0 : 1;
    pendingRows_.push_back(std::move(row));
    if (pendingRows_.size() >= rowBatchSize_) {
        FlushRows();
    }
}

void TBinaryAssembler::Record(const cTopThread& c, const cBinaryRow& row, std::string_view author) {
    record_->Captions.push_back(row.Caption);
    record_->Authors.push_back(author);
    record_->Dates.push_back(row.Info.DateTime);
    for (const cExpectedPart& slot : c.Parts.InPartOrder()) {
        record_->Parts.push_back(slot.PostIndex);
        record_->Sizes.push_back(slot.Size);
    }
    record_->PartStarts.push_back(record_->Parts.size());
}

void TBinaryAssembler::MoveLastCandidateTo(int32_t index) {
    const auto last = static_cast<int32_t>(topThreads_.size()) - 1;
    if (index == last) {
        return;
    }
    cTopThread& moved = topThreads_[static_cast<size_t>(index)];
    moved = std::move(topThreads_.back());
    // The moved candidate held the largest position of its key's list; it
    // now sits at index and must be listed in order among the others.
    TCandidateOrder& listed = moved.Entry->Order;
    listed.Remove(last, moved.Parts);
    listed.Add(index, moved.Parts, [this](int32_t p) -> const TPartSlots& { return PartsAt(p); });
}

void TBinaryAssembler::SetIds(cNodeInfo& info) {
    size_t bytes = 0;
    size_t longest = 0;
    for (const cCachedPartRef& part : parts_) {
        bytes += part.MessageId.size();
        longest = std::max(longest, part.MessageId.size());
    }
    // Ids the cache lends are not copied: millions of parts would otherwise
    // hold a second copy of every id in the cache.
    const bool borrow = lender_ != nullptr && longest <= TPartIds::kLongestBorrowed;
    if (borrow) {
        info.MessageIds.Borrow(lender_, parts_.size());
    } else {
        info.MessageIds.reserve(parts_.size(), bytes);
    }
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (!borrow) {
            info.MessageIds.push_back(parts_[i].MessageId);
        } else if (!parts_[i].MessageId.empty()) {
            info.MessageIds.SetBorrowed(i, parts_[i].MessageId);
        }
    }
}

// Each part's article number, message-id and size, from the post its slot
// names.
void TBinaryAssembler::FillPartArticles(const TPartSlots& parts, cNodeInfo& info) {
    const std::span<const cExpectedPart> slots = parts.InPartOrder();
    info.ArticleNumbers.resize(slots.size());
    info.PartSizes.resize(slots.size());
    if (cache_ != nullptr) {
        parts_.clear();
        for (size_t i = 0; i < slots.size(); ++i) {
            const cCachedPartRef& part = parts_.emplace_back(cache_->PartRefAt(slots[i].PostIndex));
            info.ArticleNumbers[i] = part.ArticleNo;
            info.PartSizes[i] = slots[i].Size;
        }
        SetIds(info);
        return;
    }
    const cPostsArray& posts = *posts_;
    // The posts of a file were seen a while ago and have left the cache:
    // all of them are asked for first, so the reads overlap. Posts never
    // lend their ids, so this copies them without the list SetIds reads
    // (gathering one first measured slower).
    size_t bytes = 0;
    for (const cExpectedPart& slot : slots) {
        const cPost& post = posts[slot.PostIndex];
        __builtin_prefetch(&post.ArticleNo); // a record may lie across two lines
        bytes += post.MessageId.size();
        __builtin_prefetch(post.MessageId.data());
    }
    info.MessageIds.reserve(slots.size(), bytes);
    for (size_t i = 0; i < slots.size(); ++i) {
        const cPost& post = posts[slots[i].PostIndex];
        info.ArticleNumbers[i] = post.ArticleNo;
        info.MessageIds.push_back(post.MessageId);
        info.PartSizes[i] = slots[i].Size;
    }
}

void TBinaryAssembler::FlushRows() {
    if (pendingRows_.empty()) {
        return;
    }
    rowsAppended_ += static_cast<int64_t>(pendingRows_.size());
    std::vector<cBinaryRow> batch;
    batch.swap(pendingRows_);
    sink_.AppendRows(std::move(batch));
    // A sink that takes the rows one by one leaves the batch's room behind:
    // the next batch fills it rather than fresh memory.
    batch.clear();
    pendingRows_.swap(batch);
    pendingRows_.reserve(std::min<size_t>(rowBatchSize_, 4096));
}
