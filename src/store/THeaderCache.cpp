/*
 * Chooses between the cache kept in a file and the one kept in memory, and removes a cache file
 * with those beside it. It also holds the general form of Facts, which analyses the subject At
 * returns; a cache with analysed subjects overrides it.
 */
#include "store/THeaderCache.h"

#include "store/StoredAssemblyFile.h"
#include "store/TFileHeaderCache.h"
#include "store/TMemoryHeaderCache.h"
#include "util/SubjectAnalysis.h"
#include "util/Utils.h"

#include <filesystem>
#include <system_error>

std::string THeaderCache::FileIn(const std::string& groupFolder) {
    return (std::filesystem::path(groupFolder) / "Headers.cache").string();
}

std::unique_ptr<THeaderCache> THeaderCache::InMemory() {
    return std::make_unique<TMemoryHeaderCache>();
}

std::unique_ptr<THeaderCache> THeaderCache::ForFile(const std::string& file) {
    return std::make_unique<TFileHeaderCache>(file);
}

bool THeaderCache::Remove(const std::string& file, std::string& message) {
    // A compaction cut short leaves its unfinished file beside the cache.
    const std::string rows = StoredAssemblyFile::FileFor(file);
    // Files set aside as damaged go with it.
    for (const std::string& path :
         {file, file + ".new", file + ".damaged", rows, rows + ".new", rows + ".damaged"}) {
        std::error_code error;
        // A file that does not exist sets no error, so it counts as removed. The first real
        // failure ends the loop and leaves the remaining paths alone.
        std::filesystem::remove(path, error);
        if (error) {
            message = "Unable to remove " + path + ": " + error.message();
            return false;
        }
    }
    return true;
}

cCachedPostFacts THeaderCache::Facts(size_t i) const {
    const cCachedPostView post = At(i);
    cCachedPostFacts facts;
    facts.ArticleNo = post.ArticleNo;
    facts.Size = post.Size;
    facts.DateTime = post.DateTime;
    facts.Author = post.Author;
    facts.MessageId = post.MessageId;
    std::string_view subject = post.Subject;
    // The text read goes into a member, as does the template below, because facts.Template is a
    // view that must outlive this call; the next call overwrites both.
    if (SubjectNeedsReading(subject) && ReadSubject(subject, readSubject_)) {
        subject = readSubject_;
    }
    facts.Binary = IsSubjectBinary(subject, facts.PartNo, facts.PartCount, template_, facts.Place);
    facts.Template = template_;
    return facts;
}
