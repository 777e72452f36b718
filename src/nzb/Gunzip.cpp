/*
 * Recognises gzip data by its first two bytes and unpacks it in memory with zlib, 64 KiB at a
 * time. After a failure the output string may still hold what was unpacked so far.
 */
#include "nzb/Gunzip.h"

#include <zlib.h>

bool IsGzip(std::string_view data) {
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

bool Gunzip(std::string_view data, std::string& out, std::string& error, size_t mostBytes) {
    out.clear();
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = "The gzip stream could not be opened.";
        return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    char buffer[64 * 1024];
    int status = Z_OK;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Checked after every step, so out exceeds mostBytes by at most one buffer before the
        // refusal.
        if (out.size() > mostBytes) {
            inflateEnd(&stream);
            error =
                "The gzip stream unpacks to more than " + std::to_string(mostBytes >> 20) + " MB.";
            return false;
        }
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                break;
            }
            // The reset keeps next_in and avail_in, so decoding resumes right behind the finished
            // member.
            inflateReset(&stream); // a further member
            continue;
        }
        // Input that ends early lands here too: with nothing left to read, inflate returns
        // Z_BUF_ERROR.
        if (status != Z_OK) {
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        error = "The gzip stream is damaged or cut short.";
        return false;
    }
    return true;
}
