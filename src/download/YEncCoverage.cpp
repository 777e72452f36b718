#include "download/YEncCoverage.h"

#include "download/Crc32.h"

#include <algorithm>

namespace {

std::string PartName(const cYEncPiece& piece) {
    return "#" + std::to_string(piece.Part);
}

// Bytes first..end - 1 (0-based) as the user counts them: 1-based, both
// ends included, as "=ypart" lines give them.
std::string ByteRange(int64_t first, int64_t end) {
    return std::to_string(first + 1) + "-" + std::to_string(end);
}

// A piece's end: Written never reaches past the file's end, which is a
// representable offset, so the sum cannot overflow.
int64_t EndOf(const cYEncPiece& piece) {
    return piece.Offset + piece.Written;
}

void ClaimedTwice(std::vector<cYEncPiece> pieces, std::vector<std::string>& problems) {
    std::stable_sort(pieces.begin(), pieces.end(), [](const cYEncPiece& a, const cYEncPiece& b) {
        return a.Claimed < b.Claimed;
    });
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i].Claimed > 0 && pieces[i].Claimed == pieces[i - 1].Claimed) {
            problems.push_back("Parts " + PartName(pieces[i - 1]) + " and " + PartName(pieces[i]) +
                               " both say they are part " + std::to_string(pieces[i].Claimed));
            return;
        }
    }
}

// pieces sorted by offset, empty ones left out.
void WrittenTwiceOrNever(const std::vector<cYEncPiece>& pieces, const cYEncFileClaims& claims,
                         std::vector<std::string>& problems) {
    std::optional<std::string> twice;
    std::optional<std::string> never;
    int64_t covered = 0;                  // every byte before it is written
    const cYEncPiece* reaching = nullptr; // the piece that wrote up to covered
    for (const cYEncPiece& piece : pieces) {
        if (reaching && piece.Offset < covered && !twice) {
            twice = "Parts " + PartName(*reaching) + " and " + PartName(piece) +
                    " both hold bytes " + ByteRange(piece.Offset, std::min(covered, EndOf(piece)));
        }
        if (piece.Offset > covered && !never) {
            never = "Bytes " + ByteRange(covered, piece.Offset) + " are in no part";
        }
        if (EndOf(piece) > covered) {
            covered = EndOf(piece);
            reaching = &piece;
        }
    }
    if (covered < claims.Size && !never) {
        never = "Bytes " + ByteRange(covered, claims.Size) + " are in no part";
    }
    if (twice) {
        problems.push_back(*twice);
    }
    // A missing part's range is missing for a known reason, said already.
    if (never && !claims.PartsMissing) {
        problems.push_back(*never);
    }
}

void PastTheEnd(const std::vector<cYEncPiece>& pieces, std::vector<std::string>& problems) {
    const auto past = std::find_if(pieces.begin(), pieces.end(),
                                   [](const cYEncPiece& piece) { return piece.PastEnd; });
    if (past != pieces.end()) {
        problems.push_back("Part " + PartName(*past) + " runs past the file's end");
    }
}

// pieces sorted by offset, written back to back over the whole file.
bool WholeCrcDiffers(const std::vector<cYEncPiece>& pieces, const cYEncFileClaims& claims) {
    if (!claims.Crc) {
        return false;
    }
    if (claims.CrcsDisagree) {
        return true;
    }
    uint32_t crc = 0;
    for (const cYEncPiece& piece : pieces) {
        crc = Crc32Combine(crc, piece.Crc, piece.Written);
    }
    return crc != *claims.Crc;
}

} // namespace

std::vector<std::string> YEncCoverageProblems(std::vector<cYEncPiece> pieces,
                                              const cYEncFileClaims& claims) {
    std::vector<std::string> problems;
    const bool sound = std::all_of(pieces.begin(), pieces.end(),
                                   [](const cYEncPiece& piece) { return piece.Sound; });
    ClaimedTwice(pieces, problems);
    PastTheEnd(pieces, problems);
    std::erase_if(pieces, [](const cYEncPiece& piece) { return piece.Written == 0; });
    std::sort(pieces.begin(), pieces.end(), [](const cYEncPiece& a, const cYEncPiece& b) {
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Part < b.Part;
    });
    WrittenTwiceOrNever(pieces, claims, problems);
    // The whole file's CRC says something new only about a file whose
    // parts are sound and cover it exactly.
    if (problems.empty() && sound && !claims.PartsMissing && WholeCrcDiffers(pieces, claims)) {
        problems.push_back("CRC error in the whole file");
    }
    return problems;
}
