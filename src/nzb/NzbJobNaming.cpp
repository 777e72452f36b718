/*
 * Splits a trailing "{{password}}" off the job name taken from an NZB path, and hides that
 * password in message texts. The masking runs the same split with an empty head, so it hides just
 * what the naming would cut from the file name.
 */
#include "nzb/NzbJobNaming.h"

#include "download/DownloadJob.h"

namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";
// A name that was all password.
constexpr const char* kFallbackName = "release";

} // namespace

cNzbJobNaming NzbJobNaming(std::string_view path, const cNzbHead& head) {
    cNzbJobNaming naming;
    naming.Name = NzbJobName(path);
    naming.Password = head.Password;
    std::string& name = naming.Name;
    if (name.size() < kOpen.size() + kClose.size() || !name.ends_with(kClose)) {
        return naming;
    }
    // The search starts far enough left for the opening pair to end before the closing one; the
    // length check above keeps this subtraction from wrapping.
    const std::size_t open = name.rfind(kOpen, name.size() - kClose.size() - kOpen.size());
    if (open == std::string::npos) {
        return naming;
    }
    const std::size_t start = open + kOpen.size();
    std::string password = name.substr(start, name.size() - kClose.size() - start);
    if (!password.empty()) {
        naming.Password = std::move(password);
    }
    name.resize(open);
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    if (name.empty()) {
        name = kFallbackName;
    }
    return naming;
}

std::string WithNzbPasswordMasked(std::string text, std::string_view path) {
    const std::string password = NzbJobNaming(path, cNzbHead{}).Password;
    if (password.empty()) {
        return text;
    }
    const std::string given = std::string(kOpen) + password + std::string(kClose);
    const std::string masked = std::string(kOpen) + "***" + std::string(kClose);
    // Resuming behind the mask ends the loop even when the password is itself "***".
    for (std::size_t at = text.find(given); at != std::string::npos;
         at = text.find(given, at + masked.size())) {
        text.replace(at, given.size(), masked);
    }
    return text;
}
