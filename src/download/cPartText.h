#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The body of one article as it arrived, kept until its binary's decoder
// may take it: the lines back to back, with where each ends (a line may
// hold a lone LF, so no separator would do).
struct cPartText {
    std::string Text;
    std::vector<uint32_t> Ends;

    void Add(std::string_view line) {
        Text.append(line);
        Ends.push_back(static_cast<uint32_t>(Text.size()));
    }
    std::size_t Bytes() const { return Text.size() + Ends.size() * sizeof(uint32_t); }
    template <typename F> bool ForEachLine(F&& line) const {
        std::size_t start = 0;
        for (uint32_t end : Ends) {
            if (!line(std::string_view(Text).substr(start, end - start))) {
                return false;
            }
            start = end;
        }
        return true;
    }
};
