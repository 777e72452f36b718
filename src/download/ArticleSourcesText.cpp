/*
 * Turns article counts per server into one line of text, keeping the fill servers' sum apart from
 * the main server's count.
 */
#include "download/ArticleSourcesText.h"

namespace {

std::string Articles(int count) {
    return std::to_string(count) + (count == 1 ? " article" : " articles");
}

} // namespace

std::string ArticleSourcesText(const std::vector<cArticleSourceCount>& sources) {
    std::string own;
    std::string fills;
    int filled = 0;
    for (const cArticleSourceCount& source : sources) {
        if (!source.Fill) {
            // Assigned, not appended: with several sources that are not fills, the last one is
            // shown.
            own = source.Server + ": " + Articles(source.Articles);
            continue;
        }
        filled += source.Articles;
        fills +=
            (fills.empty() ? "" : ", ") + source.Server + ": " + std::to_string(source.Articles);
    }
    // A fill server with 0 articles is still named when another gave some: {a 10, b 0} gives "from
    // fill: 10 articles (a: 10, b: 0)".
    if (filled == 0) {
        return own;
    }
    return (own.empty() ? "" : own + ", ") + "from fill: " + Articles(filled) + " (" + fills + ")";
}

std::string FillSourcesText(const std::vector<cArticleSourceCount>& sources) {
    std::string named;
    int filled = 0;
    int servers = 0;
    for (const cArticleSourceCount& source : sources) {
        // Here a server with 0 articles is neither named nor counted, so {a 10, b 0} gives just
        // "from fill: 10 articles".
        if (!source.Fill || source.Articles <= 0) {
            continue;
        }
        filled += source.Articles;
        ++servers;
        named +=
            (named.empty() ? "" : ", ") + source.Server + ": " + std::to_string(source.Articles);
    }
    if (filled == 0) {
        return {};
    }
    return "from fill: " + Articles(filled) + (servers > 1 ? " (" + named + ")" : "");
}
