#pragma once

#include "download/IDecodedBytesObserver.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a part's decoded bytes went in the work file of a format written at
// offsets: what a kept queue records, so that a resumed download need not
// fetch the part again.
struct cPartPlace {
    std::string WorkFile; // the work file's path
    std::size_t Part = 0; // 1-based
    int64_t Offset = 0;
    int64_t Length = 0;
    uint32_t Crc = 0; // CRC-32 of those bytes
};

// What decoding one binary gave.
struct cBinaryDecodeResult {
    std::string Path;     // the decoded file; empty when nothing was decoded
    bool Damaged = false; // written, but with parts missing or failing their checks
    bool GiveUp = false;  // the folder could not be written: the queue stops
};

// How a decoder tells the user about its steps: a status text, and whether
// it is a failure to report (an error report window, an error line).
using TDecodeStatus = std::function<void(const std::string& text, bool report)>;

// The surroundings of one binary's decoding.
struct cDecodeSetup {
    std::string DecodeFolder; // ends in "/"
    std::string Subject;      // the binary's subject, as listed
    TDecodeStatus Status;
    // The binary's number of parts, as listed; 0 when not known (the
    // highest part number fed stands for it then).
    std::size_t PartCount = 0;
    // Called once the work file of a format written at offsets is made,
    // with its path (a kept queue names it at once, so a kill leaves no
    // work file nobody knows); uuencoding's scratch file is named just
    // before it is made, and an empty path takes back a name not made
    // after all. May be empty.
    std::function<void(const std::string&)> WorkFileOpened;
    // The download folder's free bytes; empty: asked of the file system
    // (FreeBytesInFolder). Tests make a folder look full with it.
    std::function<std::optional<int64_t>()> FreeBytes;
    // Told of the decoded bytes as they are written (yEnc only so far);
    // not owned, outlives the decoder. None: no one is told.
    IDecodedBytesObserver* Observer = nullptr;
};

// One binary's decoding as the download worker drives it, whatever the
// format: the bodies of its parts are pushed line by line in part order
// (in any order once TakesPartsInAnyOrder says so)
// (each line dot-unstuffed, without its line end), then Finish writes or
// completes the file. Each format (uuencoding, yEnc, ...) implements it;
// CreateBinaryDecoder (TBinaryDecoderChoice.h) picks one from the first
// article's lines.
//
// A false return ends the binary; LastError() says why, for the user.
class IBinaryDecoder {
  public:
    virtual ~IBinaryDecoder() = default;

    // Part k (1-based) of the binary begins; its lines follow.
    virtual bool BeginPart(std::size_t k) = 0;
    virtual bool Line(std::string_view line) = 0;
    // The part's body is complete.
    virtual bool EndPart() = 0;
    // Part k is not on the server (430, 423). True when the format can
    // still give the file without it (the gap stays zero-filled).
    virtual bool PartMissing(std::size_t k) = 0;

    // Every part was fed: writes the file, tells the user how it went
    // through the setup's Status, and says what came of it.
    virtual cBinaryDecodeResult Finish() = 0;

    virtual const std::string& LastError() const = 0;

    // Whether parts may come in any order (a format whose parts carry their
    // offsets). Before any part was fed a decoder may not know yet.
    virtual bool TakesPartsInAnyOrder() const { return false; }

    // Where the part just ended (EndPart) lies in the work file, when it
    // came whole and sound and the format writes at offsets; else nothing.
    virtual std::optional<cPartPlace> LastPartPlace() const { return std::nullopt; }
    // Goes on with the work file an earlier run wrote these parts into
    // (before any part is fed): they are taken as fed. false when the
    // format cannot (then nothing changed) or the file cannot be opened.
    virtual bool Resume(const std::string& /*workFile*/, const std::vector<cPartPlace>& /*done*/) {
        return false;
    }
    // A stop: the work file stays on disk for a resume instead of going.
    virtual void KeepWorkFile() {}
};
