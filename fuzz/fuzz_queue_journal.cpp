// Any bytes as the records of a queue journal, each framed by a length
// byte: a record that decodes and fits is applied, and the state they leave
// must come back whole from its own records (as a compaction writes them).
#include "download/QueueJournalRecords.h"
#include "download/TQueueJournalState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string Dump(const TQueueJournalState& state, uint64_t& records) {
    std::string out;
    records = 0;
    state.ForEachRecord([&](const cJournalRecord& record) {
        out += EncodeRecord(record);
        out += '|';
        ++records;
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQueueJournalState state;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const std::string_view payload(reinterpret_cast<const char*>(data) + at + 1, length);
        at += 1 + length;
        if (const auto record = DecodeRecord(payload)) {
            // Read back as written (the payload itself may say a value in
            // more bytes than needed, or a flag as any number but 0).
            const std::string written = EncodeRecord(*record);
            const auto back = DecodeRecord(written);
            if (!back || EncodeRecord(*back) != written) {
                std::abort();
            }
            state.Apply(*record);
        }
    }
    uint64_t records = 0;
    const std::string before = Dump(state, records);
    if (records != state.LiveRecords()) {
        std::abort();
    }
    TQueueJournalState again;
    state.ForEachRecord([&](const cJournalRecord& record) {
        if (!again.Apply(*DecodeRecord(EncodeRecord(record)))) {
            std::abort();
        }
    });
    if (Dump(again, records) != before) {
        std::abort();
    }
    return 0;
}
