/*
 * Recognises the names of work files by prefix, digits, dot and extension, and moves a decoded
 * file's name out of their way.
 */
#include "util/WorkFiles.h"

namespace {

// prefix + one or more digits + "." + extension.
bool IsNumbered(std::string_view name, std::string_view prefix, std::string_view extension) {
    // The 2 stands for one digit and the dot, so prefix and extension cannot overlap and the
    // length below cannot wrap: "dnl7.uue" has exactly 3 + 2 + 3.
    if (name.size() < prefix.size() + 2 + extension.size() || !name.starts_with(prefix) ||
        !name.ends_with(extension)) {
        return false;
    }
    std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    if (middle.size() < 2 || middle.back() != '.') {
        return false;
    }
    middle.remove_suffix(1);
    for (char c : middle) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsWorkFileName(std::string_view name) {
    return IsNumbered(name, kScratchPrefix, kScratchExtension) ||
           IsNumbered(name, kDecodingPrefix, kDecodingExtension);
}

std::string AvoidWorkFileName(std::string name) {
    return IsWorkFileName(name) ? "_" + name : name;
}
