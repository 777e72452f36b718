#pragma once

#include "download/IBinaryDecoder.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// A uuencoded binary: the bodies of its parts are joined, in part order and
// separated by CR LF, in a scratch file "dnl<N>.uue" in the download
// folder, which UUDecode2 then decodes beside it; the scratch file is
// deleted whichever way the binary ends, unless a stop keeps it for a
// resume. A missing part ends the binary: uuencoded lines carry no offsets
// to leave a gap at.
//
// Since parts are appended in order, part k's bytes (with the CR LF before
// its first line) lie at a known offset of the scratch file: LastPartPlace
// gives them, so a kept queue may record them done, and Resume goes on
// with a scratch file whose leading parts were recorded so.
class TUUBinaryDecoder : public IBinaryDecoder {
  public:
    explicit TUUBinaryDecoder(cDecodeSetup setup);
    ~TUUBinaryDecoder() override;

    bool BeginPart(std::size_t k) override;
    bool Line(std::string_view line) override;
    bool EndPart() override;
    bool PartMissing(std::size_t) override { return false; }
    cBinaryDecodeResult Finish() override;
    const std::string& LastError() const override { return error_; }

    std::optional<cPartPlace> LastPartPlace() const override { return lastPlace_; }
    // done must be parts 1..m lying back to back from the file's start;
    // whatever follows them (a part cut short by a kill) is cut off.
    bool Resume(const std::string& workFile, const std::vector<cPartPlace>& done) override;
    void KeepWorkFile() override { keep_ = true; }

  private:
    bool CreateScratch();
    bool CloseScratch();
    void DeleteScratch();
    bool WriteFailed();
    bool Write(const char* data, std::size_t size);

    cDecodeSetup setup_;
    std::string path_;
    std::FILE* file_ = nullptr;
    bool anyLine_ = false; // the scratch file holds a line: the next one follows a CR LF
    int64_t written_ = 0;  // bytes in the scratch file
    std::size_t part_ = 0;
    int64_t partStart_ = 0;
    uint32_t partCrc_ = 0;
    std::optional<cPartPlace> lastPlace_;
    bool keep_ = false;
    std::string error_;
};
