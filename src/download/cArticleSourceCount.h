#pragma once

#include <string>

// How many articles one server gave: a run, a binary or a job.
struct cArticleSourceCount {
    std::string Server;
    int Articles = 0;
    bool Fill = false; // one of the fill servers, not the run's own

    bool operator==(const cArticleSourceCount&) const = default;
};
