/*
 * Takes the posts one at a time in the order given and builds rows from them. Each subject is read
 * and analysed, the part goes into the first open candidate that fits, and a candidate whose last
 * part arrives becomes a row and leaves the list, so rows come out in order of completion. PartNo,
 * PartCount and Template carry the analysed subject from Post to Start. Candidates still open at
 * the end give no row.
 */
#include "ReferenceAssembler.h"

#include "assembly/TBinaryAssembler.h"
#include "util/DateTime.h"
#include "util/SubjectAnalysis.h"

namespace {

struct cRefPart {
    bool Filled = false;
    int32_t Size = 0;
    int64_t ArticleNo = 0;
    std::string MessageId;
};

struct cRefTop {
    TDateTime DateTime = 0;
    std::string Caption; // part 1's subject
    std::string Template;
    std::string Author;
    std::vector<cRefPart> Parts;
    int32_t PartsFilled = 0;
    int32_t PartCount = 0;
    int64_t TotalSize = 0;
};

struct cRefRun {
    std::vector<cRefTop> TopThreads;
    std::vector<cBinaryRow> Rows;
    int32_t PartNo = 0, PartCount = 0;
    std::string Template;

    void Start(const cPost& post) {
        cRefTop& c = TopThreads.emplace_back();
        c.Template = Template;
        // The author stays that of the first post seen, while caption and date wait for part 1.
        c.Author = post.Author;
        c.PartsFilled = 1;
        c.PartCount = PartCount;
        c.Parts.resize(static_cast<size_t>(PartCount));
        c.Parts[PartNo - 1].Size = post.Size;
        c.Parts[PartNo - 1].ArticleNo = post.ArticleNo;
        c.Parts[PartNo - 1].MessageId = post.MessageId;
        if (PartNo == 1) {
            c.DateTime = post.DateTime;
            c.Caption = post.Subject;
        }
        for (int32_t i = 0; i < PartCount; ++i) {
            c.Parts[i].Filled = i == PartNo - 1;
        }
    }

    void Complete(size_t index) {
        cRefTop& c = TopThreads[index];
        c.TotalSize = 0;
        for (const cRefPart& p : c.Parts) {
            c.TotalSize += p.Size;
        }
        cBinaryRow row;
        row.Caption = c.Caption;
        row.Author = ReadAuthor(c.Author);
        row.Info.TotalSize = c.TotalSize;
        row.Info.DateTime = c.DateTime;
        for (const cRefPart& p : c.Parts) {
            row.Info.ArticleNumbers.push_back(p.ArticleNo);
            row.Info.MessageIds.push_back(p.MessageId);
            row.Info.PartSizes.push_back(p.Size);
        }
        Rows.push_back(std::move(row));
        // The last candidate moves into the gap, which changes the search order: when A of A, B, C
        // completes, C is tried before B from then on.
        if (index != TopThreads.size() - 1) {
            TopThreads[index] = std::move(TopThreads.back());
        }
        TopThreads.pop_back();
    }

    void Post(cPost& post) {
        std::string read;
        if (ReadSubject(post.Subject, read)) {
            post.Subject = read;
        }
        if (!IsSubjectBinary(post.Subject, PartNo, PartCount, Template) || PartCount <= 0) {
            return;
        }
        if (PartNo == 1 && PartCount == 1) {
            Start(post);
            Complete(TopThreads.size() - 1);
            return;
        }
        // A counter such as 0/5 or 6/5 would index outside Parts.
        if (PartNo < 1 || PartNo > PartCount) {
            return;
        }
        for (size_t i = 0; i < TopThreads.size(); ++i) {
            cRefTop& c = TopThreads[i];
            // A slot already filled sends a repeated part on to the next match, or to a new
            // candidate. Comparing PartCount first keeps the Parts index in range.
            if (c.Template != Template || c.PartCount != PartCount || c.Parts[PartNo - 1].Filled) {
                continue;
            }
            c.Parts[PartNo - 1] = {true, post.Size, post.ArticleNo, post.MessageId};
            if (PartNo == 1) {
                c.DateTime = post.DateTime;
                c.Caption = post.Subject;
            }
            if (++c.PartsFilled == c.PartCount) {
                // Complete removes the candidate, so c must not be used after this call.
                Complete(i);
            }
            return;
        }
        Start(post);
    }
};

} // namespace

std::vector<cBinaryRow> ReferenceAssemble(cPostsArray posts) {
    cRefRun run;
    for (cPost& post : posts) {
        run.Post(post);
    }
    // Rows is a member of run, which a plain return would copy.
    return std::move(run.Rows);
}
