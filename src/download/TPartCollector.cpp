#include "download/TPartCollector.h"

#include "download/Crc32.h"
#include "download/DownloadFolder.h"
#include "util/Utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// A waiting body in its part file: the count of lines, where each ends,
// then the lines back to back, in the machine's own byte order (this run
// reads it, or the one that resumes its queue on the same machine).
uint64_t LineCount(const cPartText& body) {
    return body.Ends.size();
}

int64_t FileLength(const cPartText& body) {
    return static_cast<int64_t>(sizeof(uint64_t) + body.Ends.size() * sizeof(uint32_t) +
                                body.Text.size());
}

uint32_t FileCrc(const cPartText& body) {
    const uint64_t count = LineCount(body);
    uint32_t crc = Crc32(0, &count, sizeof count);
    crc = Crc32(crc, body.Ends.data(), body.Ends.size() * sizeof(uint32_t));
    return Crc32(crc, body.Text.data(), body.Text.size());
}

bool WriteBody(std::FILE* file, const cPartText& body) {
    const uint64_t count = LineCount(body);
    return std::fwrite(&count, sizeof count, 1, file) == 1 &&
           std::fwrite(body.Ends.data(), sizeof(uint32_t), body.Ends.size(), file) ==
               body.Ends.size() &&
           std::fwrite(body.Text.data(), 1, body.Text.size(), file) == body.Text.size();
}

// The line ends are checked to rise, so a damaged file cannot make a line
// reach outside the text.
bool ReadBody(const std::string& path, cPartText& body) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    uint64_t count = 0;
    bool ok = std::fread(&count, sizeof count, 1, file) == 1 && count < (uint64_t{1} << 32);
    if (ok) {
        body.Ends.resize(count);
        ok = std::fread(body.Ends.data(), sizeof(uint32_t), count, file) == count &&
             std::is_sorted(body.Ends.begin(), body.Ends.end());
    }
    if (ok) {
        const std::size_t size = count ? body.Ends.back() : 0;
        body.Text.resize(size);
        ok = std::fread(body.Text.data(), 1, size, file) == size;
    }
    std::fclose(file);
    return ok;
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

TPartCollector::TPartCollector(std::size_t partCount, std::string folder, cBudget& budget)
    : slots_(partCount), folder_(std::move(folder)), budget_(budget) {}

// A part file that goes unfed is no longer named either, so a binary
// started again (in this run or the next) fetches its part.
TPartCollector::~TPartCollector() {
    for (std::size_t k = 1; k <= slots_.size(); ++k) {
        cSlot& slot = slots_[k - 1];
        if (!slot.SpillPath.empty() && !(keep_ && slot.Recorded && !slot.Released)) {
            RemoveFile(slot.SpillPath);
            if (slot.Recorded && !slot.Released) {
                record_({k, {}, 0, 0});
            }
        }
        if (slot.Arrived && !slot.Released) {
            budget_.Held -= static_cast<int64_t>(slot.Result.Body.Bytes());
        }
    }
}

void TPartCollector::Take(cConnectionReport report) {
    if (report.Part == 0 || report.Part > slots_.size() || slots_[report.Part - 1].Arrived) {
        return; // not one of ours, or a second answer: the first stands
    }
    cSlot& slot = slots_[report.Part - 1];
    slot.Arrived = true;
    ++arrived_;
    slot.Result.Fetched = report.What == cConnectionReport::Kind::Body;
    slot.Result.Missing = report.Missing;
    slot.Result.Lost = report.Lost;
    slot.Result.Refusal = std::move(report.Text);
    slot.Result.Body = std::move(report.Body);
    const auto bytes = static_cast<int64_t>(slot.Result.Body.Bytes());
    if (budget_.Held + bytes > budget_.Limit && bytes > 0) {
        Spill(report.Part, slot);
    }
    budget_.Held += static_cast<int64_t>(slot.Result.Body.Bytes());
}

void TPartCollector::Missing(std::size_t k, std::string refusal) {
    cConnectionReport report;
    report.What = cConnectionReport::Kind::Refused;
    report.Part = k;
    report.Missing = true;
    report.Text = std::move(refusal);
    Take(std::move(report));
}

// Over budget: the body goes to a part file. One that cannot be written
// stays in memory; the budget is passed then, not the download failed.
// A kept queue names the file before it is made (on a busy disk making it
// may take a while), so a kill leaves no part file nobody knows: one never
// made, or cut short, fails its check at the resume. A name another
// worker took meanwhile is given up at once.
void TPartCollector::Spill(std::size_t k, cSlot& slot) {
    const cPartText& body = slot.Result.Body;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::optional<std::string> name =
            GetUniqueFileName(folder_, kScratchFilePrefix, kScratchFileExtension);
        if (!name) {
            return;
        }
        const bool recorded = record_ && record_({k, *name, FileLength(body), FileCrc(body)});
        std::FILE* file = std::fopen(name->c_str(), "wbx");
        if (!file) {
            const int error = errno;
            if (recorded) {
                record_({k, {}, 0, 0});
            }
            if (error == EEXIST) {
                continue;
            }
            return;
        }
        const bool written = WriteBody(file, body);
        if (std::fclose(file) != 0 || !written) {
            RemoveFile(*name);
            if (recorded) {
                record_({k, {}, 0, 0});
            }
            return;
        }
        slot.SpillPath = *name;
        slot.Recorded = recorded;
        slot.Result.Body = cPartText();
        return;
    }
}

void TPartCollector::KeepForResume() {
    keep_ = true;
    if (!record_) {
        return;
    }
    for (std::size_t k = 1; k <= slots_.size(); ++k) {
        cSlot& slot = slots_[k - 1];
        if (slot.Arrived && !slot.Released && slot.Result.Fetched && slot.SpillPath.empty()) {
            const auto before = static_cast<int64_t>(slot.Result.Body.Bytes());
            Spill(k, slot);
            budget_.Held -= before - static_cast<int64_t>(slot.Result.Body.Bytes());
        }
    }
}

bool TPartCollector::WaitingBefore(std::size_t k, std::string path) {
    cSlot& slot = slots_[k - 1];
    if (slot.Arrived || slot.Released) {
        return false;
    }
    slot.Arrived = true;
    ++arrived_;
    slot.Result.Fetched = true;
    slot.SpillPath = std::move(path);
    slot.Recorded = true;
    return true;
}

std::optional<std::size_t> TPartCollector::NextReady(bool anyOrder) const {
    for (std::size_t k = 1; k <= slots_.size(); ++k) {
        const cSlot& slot = slots_[k - 1];
        if (slot.Released) {
            continue;
        }
        if (slot.Arrived) {
            return k;
        }
        // With part 1 released, 2 absent and 3 arrived, in-order callers get nothing while
        // anyOrder yields 3.
        if (!anyOrder) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void TPartCollector::DoneBefore(std::size_t k) {
    cSlot& slot = slots_[k - 1];
    if (!slot.Released) {
        slot.Released = true;
        ++released_;
    }
}

std::size_t TPartCollector::FirstUnreleased() const {
    for (std::size_t k = 1; k <= slots_.size(); ++k) {
        if (!slots_[k - 1].Released) {
            return k;
        }
    }
    return 0;
}

bool TPartCollector::Release(std::size_t k, cResult& result, std::string& why) {
    cSlot& slot = slots_[k - 1];
    slot.Released = true;
    ++released_;
    budget_.Held -= static_cast<int64_t>(slot.Result.Body.Bytes());
    result = std::move(slot.Result);
    if (slot.SpillPath.empty()) {
        return true;
    }
    result.FromPartFile = true;
    const bool read = ReadBody(slot.SpillPath, result.Body);
    if (!read) {
        why = "Unable to read back a part kept in " + folder_;
    }
    return read;
}

void TPartCollector::RemovePartFile(std::size_t k) {
    cSlot& slot = slots_[k - 1];
    if (!slot.SpillPath.empty()) {
        RemoveFile(slot.SpillPath);
        slot.SpillPath.clear();
    }
}
