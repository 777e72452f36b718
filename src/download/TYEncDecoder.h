#pragma once

#include "download/Yenc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the "=ybegin" and "=ypart" lines of one article announced.
struct cYEncHeader {
    int64_t Line = 0;      // line= (informative only)
    int64_t Size = -1;     // size=: the whole file's size; -1 when absent
    int32_t Part = 0;      // part=: 0 for a single-part post
    int32_t Total = 0;     // total=: number of parts; 0 when absent
    std::string Name;      // name=, as posted (not yet made safe)
    int64_t PartBegin = 0; // =ypart begin= (1-based), 0 when absent
    int64_t PartEnd = 0;   // =ypart end=
};

// The "=yend" line of one article.
struct cYEncTrailer {
    int64_t Size = -1;               // size=: the bytes of this article
    std::optional<uint32_t> PartCrc; // pcrc32=: the CRC of this article's bytes
    std::optional<uint32_t> FileCrc; // crc32=: the CRC of the whole file
};

// Decodes the yEnc data of one article (one part of a binary), without
// touching a file: the caller pushes the body's lines (or blocks of text)
// and takes the decoded bytes, with the file offset where they belong.
//
//   =ybegin part=2 total=3 line=128 size=300 name=my file.bin
//   =ypart begin=101 end=200
//   ...data lines...
//   =yend size=100 part=2 pcrc32=1a2b3c4d crc32=...
//
// Lines before "=ybegin" and after "=yend" are ignored. A line longer than
// line= is decoded whole; a lone "=" at a line's end escapes the first
// character of the next line.
class TYEncDecoder {
  public:
    enum class TStatus {
        Ok,
        CrcMismatch,  // the bytes differ from pcrc32 (crc32 for a single part)
        SizeMismatch, // fewer or more bytes than the part's size says
        Truncated,    // the data never ended with "=yend"
        NotYEnc,      // no "=ybegin" line
    };

    explicit TYEncDecoder(TYEncKernel kernel = YEncBestKernel());
    ~TYEncDecoder();
    TYEncDecoder(const TYEncDecoder&) = delete;
    TYEncDecoder& operator=(const TYEncDecoder&) = delete;

    // One line of the body, without its line end.
    void FeedLine(std::string_view line);
    // A block of body text with CR LF, LF or CR line ends; a line may run
    // across blocks. Finish (or Status) ends the last line.
    void FeedText(std::string_view text);

    // The decoded bytes not taken yet, and the 0-based file offset of the
    // first of them (the part's begin= - 1, plus what was taken before).
    std::span<const unsigned char> Pending() const;
    int64_t PendingOffset() const { return pendingOffset_; }
    // Where the part's first byte belongs: begin= - 1 (at most 2^62), 0
    // without a "=ypart" line.
    int64_t PartOffset() const { return partOffset_; }
    // Drops the pending bytes (after the caller stored them).
    void TakePending();
    // The same, with their CRC32 taken by the caller while it stored them:
    // the article's CRC is joined from it without a pass of its own.
    void TakePending(uint32_t crcOfPending);

    // The article's judgement; call once everything is fed. The pending
    // bytes stay until taken.
    TStatus Finish();

    bool SeenBegin() const { return phase_ != TPhase::SeekingBegin; }
    bool SeenEnd() const { return phase_ == TPhase::Done; }
    const cYEncHeader& Header() const { return header_; }
    const cYEncTrailer& Trailer() const { return trailer_; }
    // Bytes decoded so far, and their CRC once Finish ran.
    int64_t DecodedSize() const { return decoded_; }
    uint32_t DecodedCrc() const { return crc_; }

    static const char* StatusText(TStatus status);

    // Ready for the next article, keeping the buffer already set up.
    void Restart();

    struct cFreeBuffer {
        void operator()(unsigned char* p) const { std::free(p); }
    };
    using TBuffer = std::unique_ptr<unsigned char[], cFreeBuffer>;

  private:
    enum class TPhase { SeekingBegin, PartLine, Data, Done };

    void KeywordLine(std::string_view line);
    void Reserve(std::size_t more);
    void CrcPending();
    // end - begin + 1 of the "=ypart" line; nothing without a sound range.
    std::optional<int64_t> PartRangeSize() const;

    TYEncKernel kernel_;
    TPhase phase_ = TPhase::SeekingBegin;
    cYEncHeader header_;
    cYEncTrailer trailer_;
    bool escaped_ = false;

    TBuffer buffer_;
    std::size_t capacity_ = 0;
    std::size_t pending_ = 0; // bytes in buffer_
    std::size_t crcDone_ = 0; // of those, how many the CRC has seen
    int64_t partOffset_ = 0;
    int64_t pendingOffset_ = 0;
    int64_t decoded_ = 0;
    uint32_t crc_ = 0;

    std::string partial_; // a line FeedText has not seen the end of
    bool skipLF_ = false; // FeedText's last block ended in CR
};
