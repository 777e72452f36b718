#pragma once

#include "download/IBinaryDecoder.h"
#include "download/TDecodedFile.h"
#include "download/TYEncDecoder.h"
#include "download/YEncCoverage.h"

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
// error, so the user knows the file needs repair. So do parts that are
// sound on their own but do not make the posted file together: ranges
// written twice or never, a part number claimed twice, a whole-file CRC
// that differs (YEncCoverage.h).
//
// A file larger than its parts can fill, or than the download folder can
// hold, is refused with a message and nothing is written: a post claiming
// size=10000000000000 with one part at its end would otherwise leave a
// 10 TB sparse file. The bound is checked before the first write (against
// kLargestPartBytes per part) and once all parts are in (against the
// largest part that came).
class TYEncBinaryDecoder : public IBinaryDecoder {
  public:
    // Real parts are under a few megabytes; no part is taken to fill more
    // than this while the others have not come yet.
    static constexpr int64_t kLargestPartBytes = int64_t{256} << 20;

    explicit TYEncBinaryDecoder(cDecodeSetup setup, TYEncKernel kernel = YEncBestKernel());
    ~TYEncBinaryDecoder() override;

    bool BeginPart(std::size_t k) override;
    bool Line(std::string_view line) override;
    bool EndPart() override;
    bool PartMissing(std::size_t k) override;
    cBinaryDecodeResult Finish() override;
    const std::string& LastError() const override { return error_; }
    bool TakesPartsInAnyOrder() const override { return true; }
    std::optional<cPartPlace> LastPartPlace() const override;
    // The header (name, size) is not kept with the parts: the first part
    // fetched after the resume brings it, so a resume needs one part left.
    bool Resume(const std::string& workFile, const std::vector<cPartPlace>& done) override;
    void KeepWorkFile() override;

  private:
    struct cPartDone {
        TYEncDecoder::TStatus Status = TYEncDecoder::TStatus::Ok;
        cYEncPiece Piece;
    };

    bool Flush();
    bool AcceptSize();
    void Refuse(const std::string& why);
    std::size_t PartsOfBinary() const;
    std::optional<int64_t> FreeBytes() const;
    int64_t FileSize() const;
    std::vector<std::string> Problems(int64_t fileSize) const;

    cDecodeSetup setup_;
    TYEncKernel kernel_;
    std::unique_ptr<TYEncDecoder> part_;
    std::size_t partNumber_ = 0;
    std::size_t partCount_ = 0; // the highest part number fed or missing
    int64_t partWritten_ = 0;   // bytes of the part in progress written
    bool partPastEnd_ = false;  // it brought bytes past the file's end
    bool resumed_ = false;      // the file was reopened; its end waits for a header
    bool sizeAccepted_ = false;

    std::optional<cYEncHeader> header_; // from the first part that had one
    std::optional<uint32_t> fileCrc_;   // crc32= of the "=yend" lines
    bool fileCrcsDisagree_ = false;
    int64_t largestPart_ = 0; // the most bytes one part brought
    std::vector<cPartDone> done_;
    std::vector<std::size_t> missing_;

    TDecodedFile file_;
    int64_t end_ = 0;     // no byte is written at or past it, once the file is open
    std::string refusal_; // why the file is not written; nothing more is then
    std::string error_;
};
