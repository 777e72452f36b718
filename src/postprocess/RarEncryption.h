#pragma once

#include <filesystem>

// Whether a RAR 5 volume holds encrypted headers or encrypted files. The
// libarchive of Debian 12 skips a file's encryption record without marking
// the entry, so an encrypted rar would unpack as damaged data; this walk
// over the first volume's headers lets the job say "password-protected"
// instead. RAR 4 volumes and anything unreadable answer false: libarchive
// reports those itself.
bool Rar5IsEncrypted(const std::filesystem::path& firstVolume);
