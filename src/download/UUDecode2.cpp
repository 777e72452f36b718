/*
 * Decodes the uuencoded attachment of a text file into the same folder, with buffers whose size
 * does not depend on the input's. Each call makes one TDecodeRun: ReadAll passes blocks to the
 * splitter, which hands lines to TakeLine, and the decoder writes their bytes into output_. Flush
 * empties that buffer into the output file, and Run needs a last Flush before Commit gives the
 * file its name.
 */
#include "download/UUDecode2.h"

#include "download/TDecodedFile.h"
#include "download/TLineSplitter.h"
#include "download/TUUDecoder.h"
#include "download/Uucode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// Longest line kept whole. Data lines need 61 characters; a longer line is
// cut, which only shortens a begin line's name past any usable length.
constexpr std::size_t kLineLimit = 64 * 1024;
constexpr std::size_t kOutputBufferSize = std::size_t{1} << 20;

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One decoding run: reads the input block by block, feeds its lines to the
// decoder and collects the output in a large buffer.
class TDecodeRun {
  public:
    // Without a "/" in path, rfind gives npos and npos + 1 wraps to 0, so the folder is empty;
    // "a/b.uue" gives "a/".
    TDecodeRun(const std::string& path, std::size_t blockSize)
        : path_(path), folder_(path.substr(0, path.rfind('/') + 1)), blockSize_(blockSize),
          splitter_(kLineLimit), input_(kLineLimit + blockSize), output_(kOutputBufferSize) {
        out_ = output_.data();
    }

    cUUDecodeResult Run() {
        FilePtr in(std::fopen(path_.c_str(), "rb"));
        if (!in) {
            return Fail("Unable to open " + path_ + ": " + ErrorText(errno));
        }
        // Reads already come in whole blocks, so a stdio buffer would gain nothing. This must
        // precede the first read.
        std::setvbuf(in.get(), nullptr, _IONBF, 0);
        if (!ReadAll(in.get())) {
            return Fail(error_);
        }
        switch (decoder_.Phase()) {
        case TUUDecoder::TPhase::SeekingBegin:
            return {};
        case TUUDecoder::TPhase::FirstLine:
            return Fail("The file ends right after its \"begin\" line");
        // Input that stops before the data's end is still committed, with what was decoded so far.
        case TUUDecoder::TPhase::Data:
        case TUUDecoder::TPhase::Done:
            break;
        }
        if (!file_) {
            return {}; // the begin line gave no usable name
        }
        std::optional<std::string> path;
        if (!Flush() || !(path = file_->Commit(finalPath_, error_))) {
            file_.reset();
            return Fail(error_);
        }
        cUUDecodeResult result;
        result.Path = *path;
        result.PostedPath = finalPath_;
        file_.reset();
        return result;
    }

  private:
    cUUDecodeResult Fail(std::string message) {
        file_.reset();
        cUUDecodeResult result;
        result.Error = std::move(message);
        return result;
    }

    bool ReadAll(std::FILE* in) {
        auto onLine = [this](std::string_view line) { return TakeLine(line); };
        std::size_t kept = 0;
        for (;;) {
            // The read fits input_ only while kept is at most kLineLimit.
            const std::size_t got = std::fread(input_.data() + kept, 1, blockSize_, in);
            // A short read does not end the loop, only an empty one does; ferror then tells a
            // failure from the end of the file.
            if (got == 0) {
                if (std::ferror(in)) {
                    error_ = "Unable to read " + path_ + ": " + ErrorText(errno);
                    return false;
                }
                break;
            }
            const std::size_t length = kept + got;
            const std::size_t used = splitter_.Split({input_.data(), length}, onLine);
            // TakeLine returns false both at the data's end and on failure; only error_ tells them
            // apart.
            if (!error_.empty()) {
                return false;
            }
            if (decoder_.Phase() == TUUDecoder::TPhase::Done) {
                return true;
            }
            kept = length - used;
            // The unfinished line moves to the front so the next block continues it: with length
            // 1000 and used 940, 60 bytes are kept and the next read starts at 60.
            std::memmove(input_.data(), input_.data() + used, kept);
        }
        splitter_.Finish({input_.data(), kept}, onLine);
        return error_.empty();
    }

    // false stops the walk: the data ended or writing failed.
    bool TakeLine(std::string_view line) {
        if (static_cast<std::size_t>(output_.data() + output_.size() - out_) < kUUMaxLineBytes &&
            !Flush()) {
            return false;
        }
        out_ += decoder_.Feed(line, out_);
        if (decoder_.Phase() == TUUDecoder::TPhase::FirstLine) {
            finalPath_ = folder_ + decoder_.FileName();
            file_ = std::make_unique<TDecodedFile>();
            if (!file_->Open(folder_, finalPath_, error_)) {
                file_.reset();
                return false;
            }
        }
        return decoder_.Phase() != TUUDecoder::TPhase::Done;
    }

    bool Flush() {
        const std::size_t size = out_ - output_.data();
        out_ = output_.data();
        // With no file open the buffered bytes are dropped and this counts as success.
        return !file_ || file_->Write(output_.data(), size, error_);
    }

    std::string path_;
    std::string folder_;
    std::size_t blockSize_;
    TLineSplitter splitter_;
    TUUDecoder decoder_;
    std::vector<char> input_;
    std::vector<unsigned char> output_;
    unsigned char* out_ = nullptr;
    std::string finalPath_;
    std::unique_ptr<TDecodedFile> file_;
    std::string error_;
};

} // namespace

cUUDecodeResult UUDecode2(const std::string& path, std::size_t blockSize) {
    // A read of 0 bytes would look like the end of the file.
    if (blockSize == 0) {
        blockSize = kUUDecodeBlockSize;
    }
    return TDecodeRun(path, blockSize).Run();
}
