#include "nzb/NzbBinaries.h"

#include "nntp/MessageId.h"
#include "util/DateTime.h"

#include <algorithm>

bool NzbFileFromRow(const cBinaryRow& row, const std::string& group, cNzbFile& file) {
    const cNodeInfo& info = row.Info;
    file = cNzbFile();
    file.Poster = row.Author;
    file.Date = DateTimeToEpochSeconds(info.DateTime);
    file.Subject = row.Caption;
    file.Groups = {group};
    for (size_t i = 0; i < info.PartCount(); ++i) {
        // A part the server never listed has no segment: the file says
        // which numbers are missing by leaving them out.
        if (!info.IsComplete() && !info.ByMessageId() && info.ArticleNumbers[i] == 0) {
            continue;
        }
        const std::string_view id = i < info.MessageIds.size() ? info.MessageIds[i] : "";
        if (id.empty()) {
            return false;
        }
        cNzbSegment segment;
        segment.Number = static_cast<int32_t>(i + 1);
        segment.Bytes = i < info.PartSizes.size() ? info.PartSizes[i] : 0;
        segment.MessageId = std::string(MessageIdWithoutBrackets(id));
        file.Segments.push_back(std::move(segment));
    }
    return !file.Segments.empty();
}

std::vector<cNzbFile> NzbFilesFromRows(const std::vector<cBinaryRow>& rows,
                                       const std::string& group,
                                       std::vector<std::string>* skipped) {
    std::vector<cNzbFile> files;
    files.reserve(rows.size());
    for (const cBinaryRow& row : rows) {
        cNzbFile file;
        if (NzbFileFromRow(row, group, file)) {
            files.push_back(std::move(file));
        } else if (skipped) {
            skipped->push_back(row.Caption);
        }
    }
    return files;
}

namespace {

// One part of a queued binary: a segment, or none for a missing one.
void AddPart(cNodeInfo& info, const cNzbSegment* segment) {
    info.MessageIds.push_back(segment ? "<" + segment->MessageId + ">" : std::string());
    const int64_t bytes = segment ? std::clamp<int64_t>(segment->Bytes, 0, INT32_MAX) : 0;
    info.PartSizes.push_back(static_cast<int32_t>(bytes));
    // Each is below 2^31 (as the reader takes them): the sum of any file's
    // parts fits.
    info.TotalSize += bytes;
}

} // namespace

cQueuedBinary QueuedBinaryFromNzb(const cNzbFile& file) {
    cQueuedBinary binary;
    binary.Newsgroup = file.Groups.empty() ? std::string() : file.Groups.front();
    binary.Subject = file.Subject;
    cNodeInfo& info = binary.Info;
    info.DateTime = file.Date > 0 ? EpochMSecsToDateTime(file.Date * 1000) : 0;
    // The segments by number, a number listed twice keeping its first: the
    // parts are the segments listed, so memory follows the file however
    // high its numbers run.
    std::vector<const cNzbSegment*> byNumber;
    byNumber.reserve(file.Segments.size());
    for (const cNzbSegment& segment : file.Segments) {
        byNumber.push_back(&segment);
    }
    std::stable_sort(
        byNumber.begin(), byNumber.end(),
        [](const cNzbSegment* a, const cNzbSegment* b) { return a->Number < b->Number; });
    int32_t previous = 0;
    for (const cNzbSegment* segment : byNumber) {
        if (segment->Number == previous) {
            continue;
        }
        if (segment->Number > previous + 1) {
            AddPart(info, nullptr); // the numbers in between, missing
        }
        AddPart(info, segment);
        previous = segment->Number;
    }
    return binary;
}
