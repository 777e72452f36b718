#pragma once

#include "assembly/cNodeInfo.h"

#include <string>

// One complete binary as the main list shows it: the caption and the four
// column texts, and the data the list sorts by and the download queue uses.
struct cBinaryRow {
    std::string Caption;      // part 1's expected subject, e.g. "holiday.jpg (1/5)"
    std::string PartsText;    // the part count in decimal
    std::string SizeText;     // FormatSize(Info.TotalSize)
    std::string Author;       // author of the post that started the candidate
    std::string DateTimeText; // DateTimeToDisplayText(Info.DateTime)
    cNodeInfo Info;

    bool operator==(const cBinaryRow& other) const {
        return Caption == other.Caption && PartsText == other.PartsText &&
               SizeText == other.SizeText && Author == other.Author &&
               DateTimeText == other.DateTimeText && Info.TotalSize == other.Info.TotalSize &&
               Info.DateTime == other.Info.DateTime &&
               Info.ArticleNumbers == other.Info.ArticleNumbers;
    }
};
