#pragma once

// Rows of three releases for the grouped list's tests: "holiday" (three
// files, all posted), "trip" (two of three posted) and a lone file; each
// part with a message-id, so they can be saved as NZB files too.
#include "MainWindowFixture.h"

#include <string>
#include <vector>

inline cBinaryRow ReleaseRow(const std::string& caption, int64_t firstArticle, int64_t size,
                             const std::string& author, double date) {
    cBinaryRow row = MakeBinaryRow(caption, {firstArticle, firstArticle + 1}, size, author, date);
    for (int64_t number : row.Info.ArticleNumbers) {
        row.Info.MessageIds.push_back("<" + std::to_string(number) + "@example.com>");
        row.Info.PartSizes.push_back(static_cast<int32_t>(size / 2));
    }
    return row;
}

inline std::vector<cBinaryRow> ReleaseSampleRows() {
    return {ReleaseRow("[2/3] - \"holiday.part2.rar\" yEnc (1/2)", 20, 500, "amy", 45000.02),
            ReleaseRow("single.jpg (1/2)", 90, 70, "zed", 44000.0),
            ReleaseRow("[1/3] - \"trip.part1.rar\" yEnc (1/2)", 50, 300, "bob", 46000.0),
            ReleaseRow("[1/3] - \"holiday.part1.rar\" yEnc (1/2)", 10, 900, "amy", 45000.01),
            ReleaseRow("[3/3] - \"trip.part3.rar\" yEnc (1/2)", 60, 100, "bob", 46000.01),
            ReleaseRow("[3/3] - \"holiday.par2\" yEnc (1/2)", 30, 10, "amy", 45000.03)};
}
