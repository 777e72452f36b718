// The subject analysis: a subject is read as the assembly reads it (encoded
// words decoded, "%20" as a space), which gives UTF-8 whenever it decodes
// anything; a subject that announces a part yields a template and a place
// that give the subject back.
#include "util/EncodedWords.h"
#include "util/SubjectAnalysis.h"

#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string subject(reinterpret_cast<const char*>(data), size);
    std::string decoded;
    if (DecodeEncodedWords(subject, decoded) &&
        !QByteArrayView(decoded.data(), static_cast<qsizetype>(decoded.size())).isValidUtf8()) {
        std::abort();
    }
    std::string read = subject;
    // The cheap look must never miss a subject that reads otherwise.
    if (ReadSubject(subject, read) && !SubjectNeedsReading(subject)) {
        std::abort();
    }
    int32_t partNo = 0, partCount = 0;
    std::string templ;
    cPartNumberPlace place;
    if (!IsSubjectBinary(read, partNo, partCount, templ, place)) {
        return 0;
    }
    if (templ.compare(place.NumberAt, 2, "%d") != 0) {
        std::abort();
    }
    if (partNo != 0 && SubjectFromTemplate(templ, place, partNo) != read) {
        std::abort();
    }
    return 0;
}
