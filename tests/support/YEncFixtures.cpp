/*
 * Turns raw bytes into yEnc article bodies and feeds them to a news server. YEncodeParts cuts the
 * data, wraps the YEncodeLines output of each piece in header and trailer lines and adds the
 * checksums. PostYEncodedBinary posts those bodies, or the caller's own, one article per part,
 * with parts counted from 1.
 */
#include "support/YEncFixtures.h"

#include "download/Crc32.h"
#include "support/InnServer.h"
#include "support/TestBytes.h"

#include <algorithm>
#include <cstdio>

std::vector<std::string> YEncodeLines(std::string_view data, std::size_t lineLength) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The outer cast wraps the sum to one byte: 214 + 42 = 256 becomes 0, a NUL that must be
        // escaped.
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(data[i]) + 42);
        // True for the first and last column and for the last byte of the data, where a bare TAB
        // or SPACE could get lost.
        const bool edge = line.empty() || line.size() + 1 >= lineLength || i + 1 == data.size();
        if (c == 0 || c == '\n' || c == '\r' || c == '=' || (edge && (c == '\t' || c == ' '))) {
            line += '=';
            // Only values up to 61 get here, so adding 64 cannot overflow: data byte 19 encodes to
            // 61, "=", and goes out as "=}".
            line += static_cast<char>(c + 64);
        } else {
            line += static_cast<char>(c);
        }
        if (line.size() >= lineLength) {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified content, so it is emptied before reuse.
            line.clear();
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> YEncodeParts(const std::string& name, std::string_view data, int parts,
                                      std::size_t lineLength) {
    std::vector<std::string> bodies;
    const uint32_t fileCrc = Crc32(0, data.data(), data.size());
    // Rounds up, so the last part takes the remainder: 10 bytes in 3 parts give 4, 4 and 2. The
    // max() avoids a division by zero when parts is 0, which yields no bodies.
    const std::size_t partSize = (data.size() + parts - 1) / std::max(parts, 1);
    for (int k = 1; k <= parts; ++k) {
        // With little data the later parts start past its end: 5 bytes in 4 parts have partSize 2,
        // and part 4 would begin at 6. Clamped to 5, it is empty and substr() does not throw.
        const std::size_t begin = std::min(data.size(), partSize * (k - 1));
        const std::size_t end = std::min(data.size(), partSize * k);
        const std::string_view piece = data.substr(begin, end - begin);
        std::string body;
        if (parts == 1) {
            body = "=ybegin line=" + std::to_string(lineLength) +
                   " size=" + std::to_string(data.size()) + " name=" + name + "\n";
        } else {
            body = "=ybegin part=" + std::to_string(k) + " total=" + std::to_string(parts) +
                   " line=" + std::to_string(lineLength) + " size=" + std::to_string(data.size()) +
                   " name=" + name + "\n=ypart begin=" + std::to_string(begin + 1) +
                   " end=" + std::to_string(end) + "\n";
        }
        for (const std::string& line : YEncodeLines(piece, lineLength)) {
            body += line + "\n";
        }
        body += "=yend size=" + std::to_string(piece.size());
        if (parts == 1) {
            body += " crc32=" + CrcHex(fileCrc);
        } else {
            body += " part=" + std::to_string(k) +
                    " pcrc32=" + CrcHex(Crc32(0, piece.data(), piece.size()));
            // In a multipart post the CRC of the whole file goes on the last part only.
            if (k == parts) {
                body += " crc32=" + CrcHex(fileCrc);
            }
        }
        bodies.push_back(body + "\n");
    }
    return bodies;
}

bool PostYEncodedBinary(InnFeeder& feeder, const std::string& group, const std::string& name,
                        std::string_view data, int parts, const std::vector<std::string>& bodies,
                        const std::vector<int>& skip, const std::string& subjectPrefix) {
    const std::vector<std::string> encoded =
        bodies.empty() ? YEncodeParts(name, data, parts) : bodies;
    for (int k = 1; k <= static_cast<int>(encoded.size()); ++k) {
        // A skipped part keeps its number and still counts in the total: without part 2 of 3, the
        // subjects say (1/3) and (3/3).
        if (std::find(skip.begin(), skip.end(), k) != skip.end()) {
            continue;
        }
        InnArticle article;
        article.newsgroups = group;
        article.subject = subjectPrefix + "\"" + name + "\" yEnc (" + std::to_string(k) + "/" +
                          std::to_string(encoded.size()) + ")";
        article.body = encoded[static_cast<std::size_t>(k - 1)];
        if (!feeder.Feed(article)) {
            return false;
        }
    }
    return true;
}
