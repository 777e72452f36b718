#pragma once

#include "nntp/cPost.h"
#include "store/StoredAssemblyFile.h"
#include "store/cStoredAssembly.h"
#include "util/DateTime.h"
#include "util/SubjectAnalysis.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One cached overview, as the cache hands it out: the texts are views into
// the cache's own storage and stay valid while the cache is open and not
// changed.
struct cCachedPostView {
    int64_t ArticleNo = 0;
    int32_t Size = 0;
    std::string_view Author;
    std::string_view Subject;
    TDateTime DateTime = 0;
    std::string_view MessageId;
};

// What the assembly reads of one cached post. The subject comes analysed, as
// the assembly analyses it ("%20" read as a space first), so that no subject
// text has to be built per post.
struct cCachedPostFacts {
    int64_t ArticleNo = 0;
    int32_t Size = 0;
    TDateTime DateTime = 0;
    std::string_view Author;
    std::string_view MessageId;
    bool Binary = false; // the subject announces one numbered part
    int32_t PartNo = 0;  // PartNo, PartCount and Template only when Binary
    int32_t PartCount = 0;
    // Valid until the next call of Facts.
    std::string_view Template;
    // Where PartNo stood: Template with it written back there is the
    // subject as the assembly reads it.
    cPartNumberPlace Place;
    // A number the cache gives this template (with its part count) while it
    // is not changed, so the assembly can find it again without hashing its
    // text; kNoTemplateId when the cache does not number it.
    static constexpr uint32_t kNoTemplateId = UINT32_MAX;
    uint32_t TemplateId = kNoTemplateId;
};

// What a completed file reads of each of its parts.
struct cCachedPartRef {
    int64_t ArticleNo = 0;
    std::string_view MessageId;
};

// The overviews fetched for one group, kept between runs in a file in the
// group's folder, so a fetch asks the server only for what it has not got.
//
// The cache covers one range of article numbers [Low, High]: every overview
// the server gave for that range is in it. A fetch extends the range upward
// (articles above High) and, when the fetch limit was raised, downward
// (articles below Low); articles the server expired leave through DropBelow.
// Posts are handed out in article order whatever order they were added in.
//
// Only one thread uses an instance: the fetch thread writes, and the rows
// it assembles reach the user-interface thread as results.
class THeaderCache {
  public:
    enum class eOpenResult {
        Empty,   // no cache file yet (or an in-memory cache)
        Loaded,  // the file was read; a torn tail may have been cut (Message says so)
        Rebuilt, // another version or a damaged header: the file was started anew
        Unusable // the file cannot be read or written: works in memory, Message says why
    };

    // The cache file in a group's folder.
    static std::string FileIn(const std::string& groupFolder);
    // A cache kept in memory only (the companion's --no-cache, a read-only folder).
    static std::unique_ptr<THeaderCache> InMemory();
    // A cache backed by file; nothing is read before Open.
    static std::unique_ptr<THeaderCache> ForFile(const std::string& file);
    // Removes the cache file (and its companions) if there is one; true when
    // none is left. message says why not.
    static bool Remove(const std::string& file, std::string& message);

    virtual ~THeaderCache() = default;

    virtual eOpenResult Open() = 0;
    // The text to show the user once about the last Open or write problem;
    // empty when there is nothing to say.
    virtual const std::string& Message() const = 0;

    // The range covered; both 0 while empty.
    virtual int64_t Low() const = 0;
    virtual int64_t High() const = 0;
    virtual size_t Count() const = 0;
    // The i-th post in article order, 0 <= i < Count().
    virtual cCachedPostView At(size_t i) const = 0;
    // The i-th post for the assembly. This base analyses At(i)'s subject; a
    // cache that stores subjects analysed hands out what it stored.
    virtual cCachedPostFacts Facts(size_t i) const;
    // The i-th post's article number and message-id: what a completed file
    // reads of each of its parts.
    virtual int64_t ArticleNoAt(size_t i) const { return At(i).ArticleNo; }
    virtual std::string_view MessageIdAt(size_t i) const { return At(i).MessageId; }
    // Both at once; a cache that reads records does it in one look.
    virtual cCachedPartRef PartRefAt(size_t i) const { return {ArticleNoAt(i), MessageIdAt(i)}; }
    // An owner of the storage the message-ids handed out so far lie in:
    // while it lives those ids stay readable and unchanged, on any thread,
    // whatever becomes of the cache. Null when the cache cannot lend them
    // (its ids may move), and they must be copied.
    virtual std::shared_ptr<const void> LendMessageIds() const { return nullptr; }
    // Whether StoreAssembly keeps anything (an assembly is recorded only then).
    virtual bool KeepsAssembly() const { return false; }
    // Keeps what an assembly of the cache as it is now found, so the next
    // open can make its rows without walking the posts. A cache that keeps
    // none returns true; false with Message set when keeping it failed
    // (nothing else is lost: the next open assembles the posts again).
    virtual bool StoreAssembly(const cStoredAssembly&) { return true; }
    // Opens the assembly kept for the cache as it is now, from article low
    // up, for reading; false when none was kept or the cache changed since.
    virtual bool OpenStoredAssembly(int64_t /*low*/, StoredAssemblyFile::TReader& /*kept*/) const {
        return false;
    }
    // The newest post's date (0 when empty), for the status bar.
    virtual TDateTime NewestDate() const = 0;
    // Bytes the cache takes on disk (0 in memory).
    virtual uint64_t BytesOnDisk() const = 0;

    // Adds a batch of overviews fetched for [from, to], posts ascending by
    // article number; the range must touch or overlap the covered one on
    // either side (or the cache be empty). Written through to the file in
    // batches; false with Message set when the write failed (the posts are
    // kept in memory all the same, so the fetch goes on).
    virtual bool Add(int64_t from, int64_t to, const cPostsArray& posts) = 0;
    // The same for posts the caller no longer needs: a cache that keeps
    // them as they are takes them over instead of copying.
    virtual bool AddMoved(int64_t from, int64_t to, cPostsArray&& posts) {
        return Add(from, to, posts);
    }
    // Forgets every post below low (expired on the server) and moves Low up.
    virtual bool DropBelow(int64_t low) = 0;
    // Empties the cache and its file.
    virtual bool Clear() = 0;

  private:
    mutable std::string readSubject_;
    mutable std::string template_;
};
