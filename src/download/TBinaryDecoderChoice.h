#pragma once

#include "download/IBinaryDecoder.h"

#include <memory>
#include <string>
#include <vector>

// The decoder of a binary whose format is not known yet: it holds the lines
// of the first article until one of them shows the format ("=ybegin " for
// yEnc, "begin " for uuencoding), then hands everything to that format's
// decoder. An article that shows neither is taken for uuencoded text, whose
// "begin " line may come in a later part. A binary whose first part is
// missing is taken for yEnc when its subject carries the yEnc marker.
//
// Another format joins by adding a row to the table in the source.
class TBinaryDecoderChoice : public IBinaryDecoder {
  public:
    explicit TBinaryDecoderChoice(cDecodeSetup setup);
    ~TBinaryDecoderChoice() override;

    bool BeginPart(std::size_t k) override;
    bool Line(std::string_view line) override;
    bool EndPart() override;
    bool PartMissing(std::size_t k) override;
    cBinaryDecodeResult Finish() override;
    const std::string& LastError() const override;
    bool TakesPartsInAnyOrder() const override {
        return chosen_ && chosen_->TakesPartsInAnyOrder();
    }

    std::optional<cPartPlace> LastPartPlace() const override {
        return chosen_ ? chosen_->LastPartPlace() : std::nullopt;
    }
    // The work file's name tells the format: a scratch file of bodies
    // joined in part order is uuencoding's, any other yEnc's.
    bool Resume(const std::string& workFile, const std::vector<cPartPlace>& done) override;
    void KeepWorkFile() override {
        if (chosen_) {
            chosen_->KeepWorkFile();
        }
    }

    // The chosen format's decoder; null until chosen.
    const IBinaryDecoder* Chosen() const { return chosen_.get(); }

  private:
    bool Choose(std::unique_ptr<IBinaryDecoder> decoder);

    cDecodeSetup setup_;
    std::unique_ptr<IBinaryDecoder> chosen_;
    std::size_t part_ = 0;
    std::string held_;              // the lines seen before the choice, back to back
    std::vector<std::size_t> ends_; // where each held line ends in held_
    std::string error_;
};
