#include "store/StoredAssemblyFile.h"

#include "store/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HeaderCacheFormat;

namespace {

constexpr char kRowsMagic[8] = {'H', 'Z', 'R', 'O', 'W', 'S', '\x1a', '\0'};
// 2: a caption is the subject of the file's first part as posted (decoded).
// 3: the files missing a part are kept too, after the complete ones.
constexpr uint32_t kRowsVersion = 3;
constexpr size_t kChecksumAt = 12;
// The sum starts after its own eight bytes, at offset 20: cache state at 20, low 28, high 36,
// posts 44, rows 52, parts 60.
constexpr size_t kSumFrom = kChecksumAt + 8;

void PutI64At(std::string& out, size_t at, int64_t value) {
    std::string bytes;
    PutI64(bytes, value);
    out.replace(at, bytes.size(), bytes);
}

} // namespace

namespace StoredAssemblyFile {

std::string FileFor(const std::string& cacheFile) {
    return cacheFile + ".rows";
}

TWriter::TWriter(int64_t low, int64_t high, uint64_t posts) : lastArticle_(low) {
    data_.assign(kRowsMagic, sizeof kRowsMagic);
    PutU32(data_, kRowsVersion);
    PutI64(data_, 0); // checksum
    PutI64(data_, 0); // cache state
    PutI64(data_, low);
    PutI64(data_, high);
    PutI64(data_, static_cast<int64_t>(posts));
    PutI64(data_, 0); // rows
    PutI64(data_, 0); // parts
    PutI64(data_, 0); // complete rows
}

void TWriter::AddRow(std::string_view caption, uint64_t authorAt, uint64_t authorLength,
                     TDateTime date, uint64_t parts, uint64_t missing) {
    EndRun();
    if (missing == 0) {
        completeRows_ = rows_ + 1;
    }
    rowMissing_ = missing != 0;
    PutVarint(data_, caption.size());
    data_.append(caption);
    PutVarint(data_, authorAt);
    PutVarint(data_, authorLength);
    char bytes[8];
    std::memcpy(bytes, &date, 8);
    data_.append(bytes, 8);
    PutVarint(data_, parts);
    PutVarint(data_, missing);
    ++rows_;
}

void TWriter::AddMissing() {
    ++run_;
    ++parts_;
}

void TWriter::EndRun() {
    if (run_ > 0) {
        PutVarint(data_, run_ * 2 + 1);
        run_ = 0;
    }
}

void TWriter::AddPart(int64_t articleNo, uint64_t idOffset, uint64_t idLength, int32_t size) {
    if (rowMissing_) {
        EndRun();
        PutVarint(data_, 0);
    }
    PutVarint(data_, ZigZag(articleNo - lastArticle_));
    lastArticle_ = articleNo;
    PutVarint(data_, idLength);
    PutVarint(data_, ZigZag(static_cast<int64_t>(idOffset - lastIdEnd_)));
    if (idLength > 0) {
        lastIdEnd_ = idOffset + idLength;
    }
    PutVarint(data_, ZigZag(size));
    ++parts_;
}

bool TWriter::Write(const std::string& file, uint64_t cacheState, std::string& message) {
    EndRun();
    PutI64At(data_, kSumFrom, static_cast<int64_t>(cacheState));
    PutI64At(data_, kSumFrom + 8 * 4, static_cast<int64_t>(rows_));
    PutI64At(data_, kSumFrom + 8 * 5, static_cast<int64_t>(parts_));
    PutI64At(data_, kSumFrom + 8 * 6, static_cast<int64_t>(completeRows_));
    PutI64At(data_, kChecksumAt,
             static_cast<int64_t>(Checksum(data_.data() + kSumFrom, data_.size() - kSumFrom)));
    const std::string next = file + ".new";
    const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < data_.size()) {
        const ssize_t written = ::write(fd, data_.data() + done, data_.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    // On the disk before it replaces the old one, as the cache's blocks are.
    ok = ok && ::fdatasync(fd) == 0;
    int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (ok && ::rename(next.c_str(), file.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        message = std::strerror(error == 0 ? ENOSPC : error);
        ::unlink(next.c_str());
    }
    return ok;
}

TReader::~TReader() {
    if (map_ != nullptr) {
        ::munmap(const_cast<char*>(map_), mapSize_);
    }
}

bool TReader::Open(const std::string& file, uint64_t cacheState, std::string_view cacheFile) {
    uint64_t fileSize = 0;
    std::string why;
    // A FIFO or a folder in its place is passed by, never waited on.
    const int fd = RegularFile::Open(file, O_RDONLY, fileSize, why);
    if (fd < 0) {
        return false;
    }
    if (fileSize < kHeaderSize) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<size_t>(fileSize);
    // Every byte is read once, in order.
    void* map = ::mmap(nullptr, size, PROT_READ, RegularFile::MapFlags(size), fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
        return false;
    }
    map_ = static_cast<const char*>(map);
    mapSize_ = size;
    if (std::memcmp(map_, kRowsMagic, sizeof kRowsMagic) != 0 || GetU32(map_ + 8) != kRowsVersion ||
        static_cast<uint64_t>(GetI64(map_ + kChecksumAt)) !=
            Checksum(map_ + kSumFrom, size - kSumFrom) ||
        static_cast<uint64_t>(GetI64(map_ + kSumFrom)) != cacheState) {
        return false;
    }
    low_ = GetI64(map_ + kSumFrom + 8);
    high_ = GetI64(map_ + kSumFrom + 16);
    if (!IsArticleNo(low_) || !IsArticleNo(high_)) {
        return false; // never written so: assembled again, and kept anew
    }
    posts_ = static_cast<uint64_t>(GetI64(map_ + kSumFrom + 24));
    rows_ = static_cast<uint64_t>(GetI64(map_ + kSumFrom + 32));
    completeRows_ = static_cast<uint64_t>(GetI64(map_ + kSumFrom + 48));
    if (completeRows_ > rows_) {
        return false; // never written so: assembled again, and kept anew
    }
    rowsRead_ = 0;
    p_ = map_ + kHeaderSize;
    end_ = map_ + size;
    cache_ = cacheFile;
    file_ = file;
    article_ = low_;
    idEnd_ = 0;
    return true;
}

void TReader::Damaged() const {
    // Their checksum holds, so they were written so: they would fail every
    // open. They are set aside, and the next open assembles the cache
    // again and keeps fresh ones.
    const std::string aside = file_ + ".damaged";
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
        ::unlink(file_.c_str());
    }
    throw std::runtime_error("The kept rows of the header cache are damaged; they were set "
                             "aside as " +
                             aside + " and are made anew when the group is next chosen");
}

} // namespace StoredAssemblyFile
