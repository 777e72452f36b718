/*
 * Converts between listed binaries, NZB file entries and download queue rows. Part i of a row
 * becomes segment number i + 1 on the way out; on the way back, segments in any order are sorted
 * into slots by number. Message-ids lose their angle brackets in the NZB form and regain them in
 * the queue form.
 */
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
        const std::string_view id = i < info.MessageIds.size() ? info.MessageIds[i] : "";
        if (id.empty()) {
            // The file is left half filled here, so a caller must discard it on false, as
            // NzbFilesFromRows does.
            return false;
        }
        cNzbSegment segment;
        segment.Number = static_cast<int32_t>(i + 1);
        segment.Bytes = i < info.PartSizes.size() ? info.PartSizes[i] : 0;
        segment.MessageId = std::string(MessageIdWithoutBrackets(id));
        file.Segments.push_back(std::move(segment));
    }
    // A row with no parts counts as a failure as well.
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

cQueuedBinary QueuedBinaryFromNzb(const cNzbFile& file) {
    cQueuedBinary binary;
    binary.Newsgroup = file.Groups.empty() ? std::string() : file.Groups.front();
    binary.Subject = file.Subject;
    cNodeInfo& info = binary.Info;
    info.DateTime = file.Date > 0 ? EpochMSecsToDateTime(file.Date * 1000) : 0;
    int32_t count = 0;
    for (const cNzbSegment& segment : file.Segments) {
        count = std::max(count, segment.Number);
    }
    // One slot per number up to the highest: segments 3, 1, 3 give three slots, with slot 2 null
    // and the second 3 ignored. Numbers must be at least 1, which ParseNzb ensures, or the index
    // below would wrap.
    std::vector<const cNzbSegment*> byNumber(static_cast<size_t>(count));
    for (const cNzbSegment& segment : file.Segments) {
        const cNzbSegment*& slot = byNumber[static_cast<size_t>(segment.Number) - 1];
        if (!slot) {
            slot = &segment; // the first segment of a number stays
        }
    }
    for (const cNzbSegment* segment : byNumber) {
        info.MessageIds.push_back(segment ? "<" + segment->MessageId + ">" : std::string());
        // The part size is capped to fit 32 bits, while the total adds the full value. Gaps still
        // push an entry, keeping both lists aligned by part number.
        info.PartSizes.push_back(
            segment ? static_cast<int32_t>(std::min<int64_t>(segment->Bytes, INT32_MAX)) : 0);
        info.TotalSize += segment ? segment->Bytes : 0;
    }
    return binary;
}
