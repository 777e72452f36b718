/*
 * Stores servers and their subscribed groups as nested "<name>.NGF" folders, with a server's
 * settings, group list and plain password as files in its folder. Listings, settings and existence
 * are looked up on the disk at each call, so a folder that appears or goes is seen at the next
 * one. The path getters join names unchecked; the methods that touch the disk therefore test a
 * name with IsValidName before they use its path. Changes report through cStoreResult, which tests
 * false when refused and then carries the text. New servers, the password and the group list are
 * built aside and moved into place whole.
 */
#include "store/TServerStore.h"

#include "nntp/TlsCertificate.h"
#include "util/IniFile.h"
#include "util/Utils.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr const char* kSuffix = ".NGF";
constexpr const char* kSection = "Server";
constexpr int32_t kDefaultFetchCount = cServerSettings::kDefaultFetchCount;

cStoreResult Refused(std::string message) {
    return {false, std::move(message)};
}

cStoreResult InvalidName() {
    // The name itself is not repeated: it may hold bytes (a NUL) that would
    // cut the message short.
    return Refused("This name cannot be used: a name must not be empty or start with \".\", "
                   "nor contain \"/\" or control characters.");
}

cStoreResult InvalidHost() {
    return Refused("This host name cannot be used: it must not contain control characters.");
}

cStoreResult InvalidFingerprint() {
    return Refused("This is not a SHA-256 fingerprint (32 pairs of hex digits).");
}

// The cast matters where char is signed: bytes from 0x80 up would be negative and count as below
// 0x20, and every UTF-8 name with an accent would be refused.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The name must be longer than the suffix, so a bare ".NGF" does not match. The comparison is by
// exact case: "News.ngf" is no server.
bool EndsWithSuffix(const std::string& name) {
    const std::string_view suffix = kSuffix;
    return name.size() > suffix.size() &&
           std::string_view(name).substr(name.size() - suffix.size()) == suffix;
}

// Only A to Z are changed, whatever the locale; bytes of UTF-8 characters stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Gives -1, 0 or 1. The first differing byte decides; when one text is the start of the other the
// shorter comes first, so "alt" sorts before "Alt.bin".
int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(Lower(a[i]));
        const auto y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Case-insensitive first, then by bytes, so "News" and "news" (two folders on
// a file system that tells them apart) keep one fixed order too.
bool ListingOrder(const std::string& a, const std::string& b) {
    const int order = CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b;
}

// The display names of the "<name>.NGF" folders of folder, sorted. Hidden
// entries and plain files are not part of the store.
std::vector<std::string> ListNgfFolders(const std::string& folder) {
    std::vector<std::string> names;
    // The error code forms are used so that a missing or unreadable folder gives an empty list,
    // and a failure midway ends the loop with the names found so far, instead of throwing.
    std::error_code ec;
    std::filesystem::directory_iterator it(StripBackSlash(folder), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry.front() == '.' || !EndsWithSuffix(entry))
            continue;
        // Kept apart from ec, which ends the loop: an entry whose type cannot be read is skipped
        // and the rest are still listed.
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        std::string name = StripFileExt(entry);
        // A folder whose name the other methods would refuse is not offered to the caller.
        if (TServerStore::IsValidName(name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), ListingOrder);
    return names;
}

// Creates one folder (never its parents). EEXIST comes back as such so the
// caller can tell "already there" from other failures.
int MakeFolder(const std::string& folder) {
    const std::string item = StripBackSlash(folder);
    // The umask takes its bits from 0777, so the user's own setting decides who else may enter the
    // folder.
    return ::mkdir(item.c_str(), 0777) == 0 ? 0 : errno;
}

// Moves from onto to unless to exists. rename(2) alone would replace an
// empty folder of the new name.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These two say that the flag or the call is not supported. Any other error, EEXIST above all,
    // is a real refusal and must not reach the plain rename below.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: test, then rename (a small window).
    struct stat st {};
    // lstat does not follow links, so a dangling link at the new name counts as taken. Only ENOENT
    // proves the name free; any other error refuses the move.
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool EntryExists(const std::string& path) {
    std::error_code ec;
    // Looks at the entry itself and not at a link's target, so a dangling link exists here, in
    // line with the lstat above.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Errors are dropped: this clears up after a failure that the caller already reports.
void RemoveTree(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

cStoreResult Recycle(const std::string& folder) {
    const std::string item = StripBackSlash(folder);
    // What the call itself reports is not used; whether the folder is still there decides the
    // result.
    SendToRecycleBin(item);
    // Something already gone is as good as recycled; something still there
    // is not.
    if (EntryExists(item))
        return Refused("Unable to move " + item + " to the trash.");
    return {};
}

// Refuses what cannot be written to one line of Settings.ini or would not
// be understood when read back; brings the fingerprint to its one spelling.
cStoreResult CheckSettings(cServerSettings& settings) {
    // Changes settings in place, so both callers pass a copy of what they were given. An empty
    // fingerprint is left alone and means that none is set.
    if (!TServerStore::IsValidHost(settings.Host))
        return InvalidHost();
    // A value outside the range is altered by the clamp and so differs from itself. Here it is
    // refused with a message, while ReadServerSettings quietly clamps what it finds in the file.
    if (settings.Connections != cServerSettings::ClampConnections(settings.Connections))
        return Refused("The number of connections must be from " +
                       std::to_string(cServerSettings::kMinConnections) + " to " +
                       std::to_string(cServerSettings::kMaxConnections) + ".");
    if (settings.Level != cServerSettings::ClampLevel(settings.Level))
        return Refused("The level must be from " + std::to_string(cServerSettings::kMinLevel) +
                       " to " + std::to_string(cServerSettings::kMaxLevel) + ".");
    if (settings.QuotaGB < 0)
        return Refused("The quota must be 0 (none) or a number of gigabytes.");
    if (HasControlCharacter(settings.User))
        return Refused("This user name cannot be used: it must not contain control characters.");
    if (!settings.TrustedFingerprint.empty()) {
        const auto fingerprint = NormalizeFingerprint(settings.TrustedFingerprint);
        if (!fingerprint)
            return InvalidFingerprint();
        settings.TrustedFingerprint = *fingerprint;
    }
    return {};
}

} // namespace

// The closing separator is added once here, so the getters below can append names directly.
TServerStore::TServerStore(std::string workFolder) : workFolder_(AddBackSlash(workFolder)) {}

std::string TServerStore::GetServerFolder(const std::string& server) const {
    // For a server "News" this is the folder "News.NGF" in the work folder, with a closing
    // separator; callers strip it where a system call or a test wants the bare item.
    return AddBackSlash(workFolder_ + server + kSuffix);
}

std::string TServerStore::GetGroupFolder(const std::string& server,
                                         const std::string& group) const {
    return AddBackSlash(GetServerFolder(server) + group + kSuffix);
}

std::string TServerStore::GetServerSettingsFile(const std::string& server) const {
    return GetServerFolder(server) + "Settings.ini";
}

std::string TServerStore::GetGroupListFile(const std::string& server) const {
    return GetServerFolder(server) + "groups.txt";
}

bool TServerStore::IsValidName(const std::string& name) {
    // Refusing "/" keeps a name to one folder level, and refusing a leading "." rules out "." and
    // ".." as well as the hidden names used while a server is being created.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           !HasControlCharacter(name);
}

bool TServerStore::IsValidHost(const std::string& host) {
    // An empty host passes.
    return !HasControlCharacter(host);
}

bool TServerStore::ServerExists(const std::string& server) const {
    // The name is tested first, so an invalid one gives false without a look at the disk.
    return IsValidName(server) && FolderExists(StripBackSlash(GetServerFolder(server)));
}

std::vector<std::string> TServerStore::ListServers() const {
    return ListNgfFolders(workFolder_);
}

std::vector<std::string> TServerStore::ListSubscribedGroups(const std::string& server) const {
    if (!IsValidName(server))
        return {};
    return ListNgfFolders(GetServerFolder(server));
}

cServerSettings TServerStore::ReadServerSettings(const std::string& server) const {
    // An invalid name gets these initial values back, with no sign of an error; a caller that must
    // tell the cases apart asks ServerExists.
    cServerSettings settings;
    if (!IsValidName(server))
        return settings;
    const TIniFile ini(GetServerSettingsFile(server));
    settings.Host = ini.ReadString(kSection, "Host", "");
    // Keys absent from servers written before TLS and accounts: plain, no
    // account, and the port of plain NNTP.
    settings.Tls = ini.ReadBool(kSection, "TLS", false);
    settings.User = ini.ReadString(kSection, "User", "");
    settings.TrustedFingerprint = ini.ReadString(kSection, "TrustedFingerprint", "");
    // The default port depends on TLS, so the TLS key has to be read before this one.
    settings.Port = ini.ReadInteger(kSection, "Port", cServerSettings::DefaultPort(settings.Tls));
    settings.FetchLimit = ini.ReadBool(kSection, "FetchLimit", true);
    // Read even when the limit is off: turning it back on keeps the count.
    settings.FetchCount = ini.ReadInteger(kSection, "FetchCount", kDefaultFetchCount);
    // A count below 1 (written by hand) would make no sense of the range.
    if (settings.FetchCount < 1)
        settings.FetchCount = kDefaultFetchCount;
    // A hand-edited number outside the range is brought to the nearest limit, so callers can rely
    // on the range.
    settings.Connections = cServerSettings::ClampConnections(
        ini.ReadInteger(kSection, "Connections", cServerSettings::kDefaultConnections));
    settings.Level = cServerSettings::ClampLevel(ini.ReadInteger(kSection, "Level", 0));
    settings.FillOnly = ini.ReadBool(kSection, "FillOnly", false);
    // A negative quota reads as 0, which means none.
    settings.QuotaGB = std::max(ini.ReadInteger(kSection, "QuotaGB", 0), 0);
    return settings;
}

cStoreResult TServerStore::CreateServer(const std::string& name, const cServerSettings& settings) {
    if (!IsValidName(name))
        return InvalidName();
    // A copy, because the check may rewrite the fingerprint.
    cServerSettings stored = settings;
    if (const cStoreResult checked = CheckSettings(stored); !checked)
        return checked;
    const std::string folder = StripBackSlash(GetServerFolder(name));
    const std::string exists = "A server named '" + name + "' already exists.";
    const std::string unwritable = "Unable to write to " + GetServerSettingsFile(name);
    // Answers the usual duplicate before anything is written; the rename below settles the case
    // where the name is taken in the meantime.
    if (EntryExists(folder))
        return Refused(exists);
    // Built under a hidden name, which no listing shows, and moved into
    // place whole: a failed write leaves no server without settings behind.
    std::string staging = workFolder_ + ".new-server-XXXXXX";
    // mkdtemp fills in the X characters in staging itself, so the variable then holds the real
    // path. The folder lies in the work folder, as a rename cannot cross file systems, and it is
    // made with mode 0700, which it keeps after the move.
    if (::mkdtemp(staging.data()) == nullptr)
        return Refused(unwritable);
    TIniFile ini(AddBackSlash(staging) + "Settings.ini");
    ini.BeginUpdate();
    // Each further write is tried only while written is still true, so one failure skips the rest
    // and leads to the clean-up below.
    bool written = ini.WriteString(kSection, "Host", stored.Host) &&
                   ini.WriteInteger(kSection, "Port", stored.Port);
    // A plain server without an account keeps the file it always had.
    if (written && stored.Tls)
        written = ini.WriteBool(kSection, "TLS", true);
    if (written && !stored.User.empty())
        written = ini.WriteString(kSection, "User", stored.User);
    if (written && !stored.TrustedFingerprint.empty())
        written = ini.WriteString(kSection, "TrustedFingerprint", stored.TrustedFingerprint);
    // A default count is left out of the file, and ReadServerSettings puts the same default in for
    // the absent key.
    if (written && stored.Connections != cServerSettings::kDefaultConnections)
        written = ini.WriteInteger(kSection, "Connections", stored.Connections);
    if (written && stored.Level != cServerSettings::kMinLevel)
        written = ini.WriteInteger(kSection, "Level", stored.Level);
    if (written && stored.FillOnly)
        written = ini.WriteBool(kSection, "FillOnly", true);
    if (written && stored.QuotaGB != 0)
        written = ini.WriteInteger(kSection, "QuotaGB", stored.QuotaGB);
    written = written && ini.EndUpdate();
    // The move's own refusal of an existing target is the duplicate test:
    // no window between a check and the creation.
    if (!written || !RenameNoReplace(staging, folder)) {
        RemoveTree(staging);
        // "Already exists" is said only when the file was written and the name is now taken; a
        // failed write or any other failed move is reported as unwritable.
        return Refused(written && EntryExists(folder) ? exists : unwritable);
    }
    return {};
}

cStoreResult TServerStore::WriteServerSettings(const std::string& name,
                                               const cServerSettings& settings) {
    if (!IsValidName(name))
        return InvalidName();
    cServerSettings stored = settings;
    if (const cStoreResult checked = CheckSettings(stored); !checked)
        return checked;
    // Unlike CreateServer, this writes every key, defaults and empty texts too: a file that says
    // TLS is on must be overwritten when it is turned off, not left with the old line.
    TIniFile ini(GetServerSettingsFile(name));
    ini.BeginUpdate();
    if (!ini.WriteString(kSection, "Host", stored.Host) ||
        !ini.WriteInteger(kSection, "Port", stored.Port) ||
        !ini.WriteBool(kSection, "FetchLimit", stored.FetchLimit) ||
        !ini.WriteInteger(kSection, "FetchCount", stored.FetchCount) ||
        !ini.WriteBool(kSection, "TLS", stored.Tls) ||
        !ini.WriteString(kSection, "User", stored.User) ||
        !ini.WriteString(kSection, "TrustedFingerprint", stored.TrustedFingerprint) ||
        !ini.WriteInteger(kSection, "Connections", stored.Connections) ||
        !ini.WriteInteger(kSection, "Level", stored.Level) ||
        !ini.WriteBool(kSection, "FillOnly", stored.FillOnly) ||
        !ini.WriteInteger(kSection, "QuotaGB", stored.QuotaGB) || !ini.EndUpdate())
        return Refused(ini.LastError());
    return {};
}

cStoreResult TServerStore::WriteFetchLimit(const std::string& name, bool fetchLimit,
                                           std::optional<int32_t> fetchCount) {
    if (!IsValidName(name))
        return InvalidName();
    // Touches the fetch limit keys alone. Without a fetchCount the stored count stays, so the
    // limit can be switched off and on again without losing it.
    TIniFile ini(GetServerSettingsFile(name));
    ini.BeginUpdate();
    if (!ini.WriteBool(kSection, "FetchLimit", fetchLimit) ||
        (fetchCount && !ini.WriteInteger(kSection, "FetchCount", *fetchCount)) || !ini.EndUpdate())
        return Refused(ini.LastError());
    return {};
}

cStoreResult TServerStore::TrustCertificate(const std::string& name,
                                            const std::string& fingerprint) {
    if (!IsValidName(name))
        return InvalidName();
    // Stored in the normalized spelling, the same one CheckSettings produces, so that one
    // certificate has one text in the file.
    const auto stored = NormalizeFingerprint(fingerprint);
    if (!stored)
        return InvalidFingerprint();
    TIniFile ini(GetServerSettingsFile(name));
    if (!ini.WriteString(kSection, "TrustedFingerprint", *stored))
        return Refused(ini.LastError());
    return {};
}

std::string TServerStore::GetPlainPasswordFile(const std::string& server) const {
    return GetServerFolder(server) + "password.txt";
}

cStoreResult TServerStore::StorePlainPassword(const std::string& server,
                                              const std::string& password) {
    if (!IsValidName(server))
        return InvalidName();
    const std::string path = GetPlainPasswordFile(server);
    const std::string temporary = path + ".new";
    // Made with the owner's rights only from the first byte, then moved
    // over the old one, so no reader ever sees it open to others.
    ::unlink(temporary.c_str());
    // With O_EXCL the open fails if the name has come back since the unlink, so the password goes
    // only into a file made by this call.
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Refused("Unable to write to " + path);
    // fchmod sets the exact mode, since the umask may have taken bits from the 0600 given to open.
    // A short write counts as a failure, and fsync comes before the rename so that the new name
    // does not stand for data not yet on the disk.
    const bool written =
        ::fchmod(fd, 0600) == 0 &&
        ::write(fd, password.data(), password.size()) == static_cast<ssize_t>(password.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    // On failure the temporary file goes and the earlier password file, if there was one, is still
    // in place.
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Refused("Unable to write to " + path);
    }
    return {};
}

std::optional<std::string> TServerStore::ReadPlainPassword(const std::string& server) const {
    if (!IsValidName(server))
        return std::nullopt;
    std::ifstream in(GetPlainPasswordFile(server), std::ios::binary);
    if (!in)
        return std::nullopt;
    // The bytes are returned as they are, a line break at the end included. An empty file gives an
    // empty password, which is not the same as none.
    std::string password{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail())
        return std::nullopt;
    return password;
}

cStoreResult TServerStore::ErasePlainPassword(const std::string& server) {
    if (!IsValidName(server))
        return InvalidName();
    const std::string path = GetPlainPasswordFile(server);
    // A file that was not there is already erased, so DeleteServer also works for servers without
    // a stored password.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Refused("Unable to delete " + path);
    return {};
}

cStoreResult TServerStore::CreateServer(const std::string& name, const std::string& host,
                                        const std::string& portText) {
    return CreateServer(name, cServerSettings::FromTexts(host, portText));
}

cStoreResult TServerStore::ChangeServer(const std::string& name, const std::string& host,
                                        const std::string& portText, bool fetchLimit,
                                        const std::string& countText) {
    // WriteServerSettings writes every key, so the fields this call has no text for are carried
    // over from the file; otherwise a new port would also reset TLS, the account and the quota.
    const cServerSettings stored = ReadServerSettings(name);
    cServerSettings settings = cServerSettings::FromTexts(host, portText, fetchLimit, countText);
    settings.Tls = stored.Tls;
    settings.User = stored.User;
    settings.TrustedFingerprint = stored.TrustedFingerprint;
    settings.Connections = stored.Connections;
    settings.Level = stored.Level;
    settings.FillOnly = stored.FillOnly;
    settings.QuotaGB = stored.QuotaGB;
    return WriteServerSettings(name, settings);
}

cStoreResult TServerStore::RenameServer(const std::string& oldName, const std::string& newName) {
    if (!IsValidName(oldName) || !IsValidName(newName))
        return InvalidName();
    // Tested before the equal names below, so renaming a missing server to its own name is refused
    // too.
    if (!ServerExists(oldName))
        return Refused("There is no server named '" + oldName + "'.");
    if (oldName == newName)
        return {};
    const std::string from = StripBackSlash(GetServerFolder(oldName));
    const std::string to = StripBackSlash(GetServerFolder(newName));
    // Gives the clear message in the usual case. Should the name be taken after this test,
    // RenameNoReplace still refuses and the general message is given.
    if (EntryExists(to))
        return Refused("A server named '" + newName + "' already exists.");
    if (!RenameNoReplace(from, to))
        return Refused("Unable to rename " + from + " to " + to);
    return {};
}

cStoreResult TServerStore::DeleteServer(const std::string& name) {
    if (!IsValidName(name))
        return InvalidName();
    // The trash is no place for a password.
    if (const cStoreResult erased = ErasePlainPassword(name); !erased)
        return erased;
    // If this fails the server stays in the list, but its password file is already gone. A server
    // that does not exist counts as deleted.
    return Recycle(GetServerFolder(name));
}

bool TServerStore::IsSubscribed(const std::string& server, const std::string& group) const {
    return IsValidName(server) && IsValidName(group) &&
           FolderExists(StripBackSlash(GetGroupFolder(server, group)));
}

cStoreResult TServerStore::Subscribe(const std::string& server, const std::string& group) {
    if (!IsValidName(server) || !IsValidName(group))
        return InvalidName();
    const std::string folder = GetGroupFolder(server, group);
    // Only the last folder is made, so subscribing on a server that does not exist fails and does
    // not create a server without settings. An existing entry counts as success only if it is a
    // folder.
    const int error = MakeFolder(folder);
    // Subscribing twice finds the folder and leaves it as it is.
    if (error != 0 && !(error == EEXIST && FolderExists(StripBackSlash(folder))))
        return Refused("Unable to create " + StripBackSlash(folder));
    return {};
}

cStoreResult TServerStore::Unsubscribe(const std::string& server, const std::string& group) {
    if (!IsValidName(server) || !IsValidName(group))
        return InvalidName();
    // The group's whole folder goes to the trash with all it holds; a group that was not
    // subscribed gives success.
    return Recycle(GetGroupFolder(server, group));
}

cStoreResult TServerStore::StoreGroupList(const std::string& server,
                                          const std::vector<std::string>& groups, size_t* stored) {
    if (!IsValidName(server))
        return InvalidName();
    const std::string path = GetGroupListFile(server);
    QByteArray data;
    size_t count = 0;
    for (const std::string& group : groups) {
        // One name per line: a name with a line break in it would come back
        // as two, and a blank one as an empty line, so they are left out.
        if (group.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
            group.find_first_not_of(" \t") == std::string::npos)
            continue;
        data.append(group.data(), static_cast<qsizetype>(group.size()));
        data.append("\r\n");
        ++count;
    }
    // Counts the names that passed the filter. It is set before the file is written, so it says
    // nothing about whether the write worked.
    if (stored)
        *stored = count;
    // Replaced whole through a temporary file: a failed write keeps the last
    // good list.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    // The old list is replaced only by commit(). If an earlier step fails, file is destroyed
    // without it and the temporary file is discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return Refused("Unable to write to " + path);
    return {};
}

std::vector<std::string> TServerStore::LoadGroupList(const std::string& server,
                                                     std::string* error) const {
    std::vector<std::string> groups;
    if (!IsValidName(server))
        return groups;
    const std::string path = GetGroupListFile(server);
    std::error_code status;
    // No list stored yet is no error: the result is empty and error is left untouched, so a caller
    // should clear its text before the call.
    if (!std::filesystem::exists(path, status))
        return groups;
    std::string data;
    std::ifstream in;
    // Anything but a regular file is left unopened and reported below: a folder can be opened as a
    // stream but not read, and a pipe could block.
    if (std::filesystem::is_regular_file(path, status))
        in.open(path, std::ios::binary);
    if (in) {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in.is_open() || in.bad()) {
        if (error)
            *error = "Unable to read " + path;
        return groups;
    }
    // Lines end in CR LF, LF or CR; the end of the last line is optional.
    size_t start = 0;
    // For "a\r\nb" the break is found at 1, "a" is added, start moves to 2 and then past the LF to
    // 3, and "b" is taken as the unended last line. A break at the very end adds no empty name,
    // but a blank line in the middle does.
    while (start < data.size()) {
        const size_t end = data.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            groups.push_back(data.substr(start));
            break;
        }
        groups.push_back(data.substr(start, end - start));
        start = end + 1;
        // The bound is tested before data[start] is read, as a CR may be the last byte.
        if (data[end] == '\r' && start < data.size() && data[start] == '\n')
            ++start;
    }
    return groups;
}
