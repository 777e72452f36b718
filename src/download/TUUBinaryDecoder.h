#pragma once

#include "download/IBinaryDecoder.h"

#include <cstdio>
#include <string>

// A uuencoded binary: the bodies of its parts are joined, in part order and
// separated by CR LF, in a scratch file "dnl<N>.uue" in the download
// folder, which UUDecode2 then decodes beside it; the scratch file is
// deleted whichever way the binary ends. A missing part ends the binary:
// uuencoded lines carry no offsets to leave a gap at.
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

  private:
    bool CreateScratch();
    bool CloseScratch();
    void DeleteScratch();
    bool WriteFailed();

    cDecodeSetup setup_;
    std::string path_;
    std::FILE* file_ = nullptr;
    bool firstLine_ = true; // of the scratch file
    std::string error_;
};
