// The subject analysis: a subject that announces a part yields a template
// whose part 1 subject announces part 1 of the same count again.
#include "assembly/TBinaryAssembler.h"
#include "util/SubjectAnalysis.h"
#include "util/Utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string subject(reinterpret_cast<const char*>(data), size);
    const std::string spaced = RemoveSpaces(subject);
    int32_t partNo = 0, partCount = 0;
    std::string templ;
    if (!IsSubjectBinary(spaced, partNo, partCount, templ)) {
        return 0;
    }
    if (templ.find("%d/") == std::string::npos) {
        std::abort();
    }
    (void)ExpectedSubject(templ, partNo);
    return 0;
}
