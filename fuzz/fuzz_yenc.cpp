// One article body through the yEnc decoder: fed line by line with the plain
// kernel and with the fastest one, and in blocks of the size the input's
// first byte chooses. Every way must give the same bytes from the same file
// offset, the same CRC and the same judgement, and the pieces taken must
// follow each other without a gap.
#include "download/Crc32.h"
#include "download/TYEncDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct cDecoded {
    int64_t Offset = -1; // of the first byte taken; -1 before any
    std::vector<unsigned char> Bytes;
    TYEncDecoder::TStatus Status = TYEncDecoder::TStatus::Ok;
    std::string Name;
    int64_t Size = 0;
    uint32_t Crc = 0;
};

void Take(TYEncDecoder& decoder, cDecoded& decoded) {
    const auto pending = decoder.Pending();
    if (pending.empty()) {
        return;
    }
    if (decoded.Offset < 0) {
        decoded.Offset = decoder.PendingOffset();
    } else if (decoder.PendingOffset() !=
               decoded.Offset + static_cast<int64_t>(decoded.Bytes.size())) {
        std::abort(); // a gap or an overlap between pieces
    }
    decoded.Bytes.insert(decoded.Bytes.end(), pending.begin(), pending.end());
    decoder.TakePending();
}

cDecoded Finish(TYEncDecoder& decoder, cDecoded decoded) {
    decoded.Status = decoder.Finish();
    Take(decoder, decoded);
    decoded.Name = decoder.Header().Name;
    decoded.Size = decoder.DecodedSize();
    decoded.Crc = decoder.DecodedCrc();
    if (decoded.Size != static_cast<int64_t>(decoded.Bytes.size()) ||
        decoded.Crc != Crc32(0, decoded.Bytes.data(), decoded.Bytes.size())) {
        std::abort();
    }
    return decoded;
}

// Lines end at CR LF, LF or a lone CR, as FeedText reads them.
cDecoded ByLines(std::string_view text, TYEncKernel kernel) {
    TYEncDecoder decoder(kernel);
    cDecoded decoded;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        decoder.FeedLine(text.substr(0, end));
        Take(decoder, decoded);
        if (end == std::string_view::npos) {
            break;
        }
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return Finish(decoder, std::move(decoded));
}

cDecoded ByBlocks(std::string_view text, size_t blockSize) {
    TYEncDecoder decoder;
    cDecoded decoded;
    for (size_t at = 0; at < text.size(); at += blockSize) {
        decoder.FeedText(text.substr(at, blockSize));
        Take(decoder, decoded);
    }
    return Finish(decoder, std::move(decoded));
}

bool Same(const cDecoded& a, const cDecoded& b) {
    return a.Offset == b.Offset && a.Bytes == b.Bytes && a.Status == b.Status && a.Name == b.Name &&
           a.Crc == b.Crc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t blockSize = 1 + data[0] % 64;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const cDecoded plain = ByLines(text, TYEncKernel::Plain);
    if (!Same(plain, ByLines(text, YEncBestKernel())) || !Same(plain, ByBlocks(text, blockSize))) {
        std::abort();
    }
    return 0;
}
