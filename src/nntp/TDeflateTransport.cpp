/*
 * Wraps an inner transport in two zlib streams that live as long as the connection, one per
 * direction. Received bytes go from the inner transport into a fixed input buffer and are inflated
 * straight into the caller's memory; sent data is deflated into a string that is then written out,
 * possibly over several calls. Both streams keep their state between calls, so bytes must pass
 * through exactly once and in order.
 */
#include "nntp/TDeflateTransport.h"

#include <cstring>

namespace {

constexpr size_t kInputSize = 64 * 1024;
// Negative: raw deflate, no header or checksum (RFC 8054, section 2.2).
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

} // namespace

TDeflateTransport::TDeflateTransport(std::unique_ptr<INntpTransport> inner,
                                     std::string_view alreadyReceived)
    : inner_(std::move(inner)), input_(std::make_unique<unsigned char[]>(kInputSize)) {
    inflaterReady_ = inflateInit2(&inflater_, kRawWindowBits) == Z_OK;
    deflaterReady_ = deflateInit2(&deflater_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits,
                                  kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    // The early bytes must fit the input buffer, so more than 65536 of them fail the setup as a
    // zlib error does.
    ready_ = inflaterReady_ && deflaterReady_ && alreadyReceived.size() <= kInputSize;
    if (!ready_) {
        lastError_ = "Compression could not be started.";
        return;
    }
    std::memcpy(input_.get(), alreadyReceived.data(), alreadyReceived.size());
    inflater_.next_in = input_.get();
    inflater_.avail_in = static_cast<uInt>(alreadyReceived.size());
    // Counted here because Receive adds only what it reads from the inner transport itself.
    wireIn_ = static_cast<int64_t>(alreadyReceived.size());
}

TDeflateTransport::~TDeflateTransport() {
    // Each stream has its own flag, as one may be set up when the other failed.
    if (inflaterReady_)
        inflateEnd(&inflater_);
    if (deflaterReady_)
        deflateEnd(&deflater_);
}

const std::string& TDeflateTransport::LastError() const {
    return lastError_.empty() ? inner_->LastError() : lastError_;
}

cTransportIo TDeflateTransport::Fail(std::string text) {
    lastError_ = std::move(text);
    return {TransportIo::Failed, 0};
}

bool TDeflateTransport::HasBuffered() const {
    return inflater_.avail_in > 0 || outputMayWait_ || inner_->HasBuffered();
}

// Inflates what is buffered into the caller's room. Done with 0 bytes when
// the buffered input held no whole piece of output (a flush marker, half a
// block): the caller reads on.
cTransportIo TDeflateTransport::Inflate(char* into, size_t room) {
    inflater_.next_out = reinterpret_cast<Bytef*>(into);
    inflater_.avail_out = static_cast<uInt>(room);
    const int result = inflate(&inflater_, Z_SYNC_FLUSH);
    const size_t produced = room - inflater_.avail_out;
    // With room 4096 and 1000 left over, 3096 bytes were produced and nothing waits; with 0 left,
    // zlib may hold more even if all input is used up.
    outputMayWait_ = inflater_.avail_out == 0;
    if (result == Z_STREAM_END) {
        // The server ended its stream; nothing may follow it. Bytes after
        // the end would never be inflated, and reading on would only spin
        // over them.
        streamEnded_ = true;
        outputMayWait_ = false;
        if (inflater_.avail_in > 0)
            return Fail("Protocol error: the server sent data after the end of its compressed "
                        "stream.");
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
        return Fail(std::string("Malformed compressed data from the server: ") +
                    (inflater_.msg ? inflater_.msg : "inflate failed"));
    }
    return {TransportIo::Done, produced};
}

cTransportIo TDeflateTransport::Receive(char* into, size_t room) {
    if (!ready_)
        return {TransportIo::Failed, 0};
    if (room == 0)
        return {TransportIo::Done, 0};
    if (inflater_.avail_in > 0 || outputMayWait_) {
        const cTransportIo io = Inflate(into, room);
        // Only a clean result with no output and no input left goes on to read; the input buffer
        // is overwritten below, so it must be empty by then.
        if (io.Status != TransportIo::Done || io.Bytes > 0 || inflater_.avail_in > 0)
            return io;
    }
    if (streamEnded_) {
        lastError_ = "The server ended its compressed stream.";
        return {TransportIo::Closed, 0};
    }
    const cTransportIo io = inner_->Receive(reinterpret_cast<char*>(input_.get()), kInputSize);
    if (io.Status != TransportIo::Done)
        return io;
    wireIn_ += static_cast<int64_t>(io.Bytes);
    inflater_.next_in = input_.get();
    inflater_.avail_in = static_cast<uInt>(io.Bytes);
    return Inflate(into, room);
}

// Compresses all of data into output_, ending with a sync flush.
bool TDeflateTransport::Deflate(const char* data, size_t size) {
    output_.clear();
    outputWritten_ = 0;
    deflater_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    deflater_.avail_in = static_cast<uInt>(size);
    char chunk[4096];
    do {
        deflater_.next_out = reinterpret_cast<Bytef*>(chunk);
        deflater_.avail_out = sizeof chunk;
        const int result = deflate(&deflater_, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        output_.append(chunk, sizeof chunk - deflater_.avail_out);
    } while (deflater_.avail_out == 0 || deflater_.avail_in > 0);
    return true;
}

cTransportIo TDeflateTransport::Send(const char* data, size_t size) {
    if (!ready_)
        return {TransportIo::Failed, 0};
    // Unwritten output from an earlier call is finished first, without looking at data: if 10 of
    // 26 compressed bytes went out, this call resumes at byte 10. Deflating again would put the
    // command into the stream twice.
    if (outputWritten_ >= output_.size()) {
        if (size == 0)
            return {TransportIo::Done, 0};
        if (!Deflate(data, size))
            return Fail("Compressing a command failed.");
        outputPlainSize_ = size;
    }
    while (outputWritten_ < output_.size()) {
        const cTransportIo io =
            inner_->Send(output_.data() + outputWritten_, output_.size() - outputWritten_);
        if (io.Status != TransportIo::Done)
            return io;
        outputWritten_ += io.Bytes;
        wireOut_ += static_cast<int64_t>(io.Bytes);
    }
    // The caller counts plain bytes, so the size before compression is reported.
    return {TransportIo::Done, outputPlainSize_};
}
