// The assembly against the plain walk over every candidate: each input line
// is one post's subject ("a (2/3)"), so the fuzzer composes streams of
// reposts, interleaved copies and odd numbers.
#include "ReferenceAssembler.h"
#include "assembly/TBinaryAssembler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

class TRows : public IAssemblySink {
  public:
    void AppendRows(std::vector<cBinaryRow>&& rows) override {
        for (cBinaryRow& row : rows) {
            Rows.push_back(std::move(row));
        }
    }
    std::vector<cBinaryRow> Rows;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    cPostsArray posts;
    while (!text.empty() && posts.size() < 2000) {
        const size_t end = text.find('\n');
        cPost post;
        post.ArticleNo = static_cast<int64_t>(posts.size()) + 1;
        post.Subject = std::string(text.substr(0, end));
        post.Author = "a" + std::to_string(posts.size() % 3);
        post.Size = static_cast<int32_t>(posts.size() % 7);
        post.DateTime = 40000.0 + static_cast<double>(posts.size() % 5);
        posts.push_back(std::move(post));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // Part counts in the millions would make the reference reserve that
    // much; the assembler itself copes (its tests show it).
    for (const cPost& post : posts) {
        if (post.Subject.size() > 200) {
            return 0;
        }
        size_t digits = 0;
        for (char c : post.Subject) {
            digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
            if (digits > 3) {
                return 0;
            }
        }
    }
    TRows sink;
    TBinaryAssembler assembler(sink, 1 + size % 5);
    cPostsArray copy = posts;
    if (!assembler.AssemblePosts(copy) || sink.Rows != ReferenceAssemble(posts)) {
        std::abort();
    }
    return 0;
}
