#pragma once

#include <cstdint>
#include <string>

// Where a group's last two fetches ended: the highest article number that
// the list showed after each. A row with an article above Previous came
// with the latest fetch. Kept in "FetchMarks.ini" in the group's folder,
// beside the header cache; both 0 before a first fetch.
struct cFetchMarks {
    int64_t Previous = 0; // the fetch before the latest
    int64_t Latest = 0;

    // The marks once a fetch has ended with highestArticle as the list's
    // highest article number: the latest end becomes the previous one.
    cFetchMarks After(int64_t highestArticle) const { return {Latest, highestArticle}; }
};

cFetchMarks ReadFetchMarks(const std::string& groupFolder);
// False with message set when the file could not be written.
bool WriteFetchMarks(const std::string& groupFolder, const cFetchMarks& marks,
                     std::string& message);
// Forgets them (the header cache was cleared); true when none are left,
// else message says why.
bool RemoveFetchMarks(const std::string& groupFolder, std::string& message);
