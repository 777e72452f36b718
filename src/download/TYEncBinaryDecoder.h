#pragma once

#include "download/IBinaryDecoder.h"
#include "download/TDecodedFile.h"
#include "download/TYEncDecoder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A yEnc binary: each part's bytes go straight into the output at the
// offset its "=ypart" line gives, so no joined scratch file is needed. The
// output is a work file in the download folder, renamed to the posted name
// (made safe like a uuencoded one) when every part was fed.
//
// A part missing on the server or failing its checks does not stop the
// binary: its range stays zero-filled, the file keeps its name, and the
// status reports "N of M parts missing" or "CRC error in part #n" as an
// error, so the user knows the file needs repair.
class TYEncBinaryDecoder : public IBinaryDecoder {
  public:
    explicit TYEncBinaryDecoder(cDecodeSetup setup, TYEncKernel kernel = YEncBestKernel());
    ~TYEncBinaryDecoder() override;

    bool BeginPart(std::size_t k) override;
    bool Line(std::string_view line) override;
    bool EndPart() override;
    bool PartMissing(std::size_t k) override;
    cBinaryDecodeResult Finish() override;
    const std::string& LastError() const override { return error_; }
    bool TakesPartsInAnyOrder() const override { return true; }

  private:
    struct cPartDone {
        std::size_t Number = 0;
        TYEncDecoder::TStatus Status = TYEncDecoder::TStatus::Ok;
        int64_t Offset = 0;
        int64_t Size = 0;
        uint32_t Crc = 0;
    };

    bool Flush();
    std::vector<std::string> Problems() const;
    bool WholeFileCrcDiffers() const;

    cDecodeSetup setup_;
    TYEncKernel kernel_;
    std::unique_ptr<TYEncDecoder> part_;
    std::size_t partNumber_ = 0;
    std::size_t partCount_ = 0; // the highest part number fed or missing

    std::optional<cYEncHeader> header_; // from the first part that had one
    std::optional<uint32_t> fileCrc_;   // crc32= of any "=yend"
    std::vector<cPartDone> done_;
    std::vector<std::size_t> missing_;

    TDecodedFile file_;
    std::string error_;
};
