#include "download/UUDecode2.h"

#include "download/DownloadFolder.h"
#include "download/TLineSplitter.h"
#include "download/TUUDecoder.h"
#include "download/Uucode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The decoded file while it is written: a temporary name beside the final
// one, renamed on Commit and removed if it never gets there.
class TDecodedFile {
  public:
    explicit TDecodedFile(std::string finalPath) : finalPath_(std::move(finalPath)) {}
    TDecodedFile(const TDecodedFile&) = delete;
    TDecodedFile& operator=(const TDecodedFile&) = delete;
    ~TDecodedFile() {
        if (file_) {
            file_.reset();
            std::remove(tempPath_.c_str());
        }
    }

    const std::string& FinalPath() const { return finalPath_; }

    bool Open(std::string& error) {
        const std::string folder = finalPath_.substr(0, finalPath_.rfind('/') + 1);
        for (int n = 0; n < 10000; ++n) {
            tempPath_ = folder + DecoderTempFileName(n);
            // "x": fail rather than share a name with another decoder.
            file_.reset(std::fopen(tempPath_.c_str(), "wbx"));
            if (file_) {
                std::setvbuf(file_.get(), nullptr, _IONBF, 0);
                return true;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        error = "Unable to create " + finalPath_ + ": " + ErrorText(errno);
        return false;
    }

    bool Write(const unsigned char* data, std::size_t size, std::string& error) {
        if (size > 0 && std::fwrite(data, 1, size, file_.get()) != size) {
            error = "Unable to write to " + finalPath_ + ": " + ErrorText(errno);
            return false;
        }
        return true;
    }

    bool Commit(std::string& error) {
        std::FILE* f = file_.release();
        if (std::fclose(f) != 0) {
            error = "Unable to write to " + finalPath_ + ": " + ErrorText(errno);
            std::remove(tempPath_.c_str());
            return false;
        }
        if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
            error = "Unable to write to " + finalPath_ + ": " + ErrorText(errno);
            std::remove(tempPath_.c_str());
            return false;
        }
        return true;
    }

  private:
    std::string finalPath_;
    std::string tempPath_;
    FilePtr file_;
};

// One decoding run: reads the input block by block, feeds its lines to the
// decoder and collects the output in a large buffer.
class TDecodeRun {
  public:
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
        std::setvbuf(in.get(), nullptr, _IONBF, 0);
        if (!ReadAll(in.get())) {
            return Fail(error_);
        }
        switch (decoder_.Phase()) {
        case TUUDecoder::TPhase::SeekingBegin:
            return {};
        case TUUDecoder::TPhase::FirstLine:
            return Fail("The file ends right after its \"begin\" line");
        case TUUDecoder::TPhase::Data:
        case TUUDecoder::TPhase::Done:
            break;
        }
        if (!file_) {
            return {}; // the begin line gave no usable name
        }
        if (!Flush() || !file_->Commit(error_)) {
            file_.reset();
            return Fail(error_);
        }
        cUUDecodeResult result;
        result.Path = file_->FinalPath();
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
            const std::size_t got = std::fread(input_.data() + kept, 1, blockSize_, in);
            if (got == 0) {
                if (std::ferror(in)) {
                    error_ = "Unable to read " + path_ + ": " + ErrorText(errno);
                    return false;
                }
                break;
            }
            const std::size_t length = kept + got;
            const std::size_t used = splitter_.Split({input_.data(), length}, onLine);
            if (!error_.empty()) {
                return false;
            }
            if (decoder_.Phase() == TUUDecoder::TPhase::Done) {
                return true;
            }
            kept = length - used;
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
            file_ = std::make_unique<TDecodedFile>(folder_ + decoder_.FileName());
            if (!file_->Open(error_)) {
                file_.reset();
                return false;
            }
        }
        return decoder_.Phase() != TUUDecoder::TPhase::Done;
    }

    bool Flush() {
        const std::size_t size = out_ - output_.data();
        out_ = output_.data();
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
    std::unique_ptr<TDecodedFile> file_;
    std::string error_;
};

} // namespace

cUUDecodeResult UUDecode2(const std::string& path, std::size_t blockSize) {
    if (blockSize == 0) {
        blockSize = kUUDecodeBlockSize;
    }
    return TDecodeRun(path, blockSize).Run();
}
