#include "store/TServerStore.h"

#include "nntp/TLiteNNTP.h"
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
constexpr int32_t kDefaultPort = 119;
constexpr int32_t kDefaultTlsPort = 563;
constexpr int32_t kDefaultFetchCount = 2500;

cStoreResult Refused(std::string message) {
    return {false, std::move(message)};
}

cStoreResult InvalidName() {
    // The name itself is not repeated: it may hold bytes (a NUL) that would
    // cut the message short.
    return Refused("This name cannot be used: a name must not be empty, \".\" or \"..\", "
                   "nor contain \"/\".");
}

bool EndsWithSuffix(const std::string& name) {
    const std::string_view suffix = kSuffix;
    return name.size() > suffix.size() &&
           std::string_view(name).substr(name.size() - suffix.size()) == suffix;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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
    std::error_code ec;
    std::filesystem::directory_iterator it(StripBackSlash(folder), ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.empty() || entry.front() == '.' || !EndsWithSuffix(entry))
            continue;
        std::error_code typeError;
        if (!it->is_directory(typeError))
            continue;
        std::string name = StripFileExt(entry);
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
    return ::mkdir(item.c_str(), 0777) == 0 ? 0 : errno;
}

// Moves from onto to unless to exists. rename(2) alone would replace an
// empty folder of the new name.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: test, then rename (a small window).
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool EntryExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

cStoreResult Recycle(const std::string& folder) {
    const std::string item = StripBackSlash(folder);
    SendToRecycleBin(item);
    // Something already gone is as good as recycled; something still there
    // is not.
    if (EntryExists(item))
        return Refused("Unable to move " + item + " to the trash.");
    return {};
}

} // namespace

int32_t DefaultPort(bool tls) {
    return tls ? kDefaultTlsPort : kDefaultPort;
}

TServerStore::TServerStore(std::string workFolder) : workFolder_(AddBackSlash(workFolder)) {}

std::string TServerStore::GetServerFolder(const std::string& server) const {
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
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

bool TServerStore::ServerExists(const std::string& server) const {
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

bool TServerStore::ConfigureNNTPFromServer(const std::string& server, TLiteNNTP& nntp) const {
    std::string host;
    const cServerAccount account = ReadAccount(server);
    int32_t port = DefaultPort(account.Tls);
    if (IsValidName(server)) {
        const TIniFile ini(GetServerSettingsFile(server));
        host = ini.ReadString(kSection, "Host", "");
        port = ini.ReadInteger(kSection, "Port", port);
    }
    nntp.SetServer(host);
    nntp.SetPort(port);
    nntp.SetUseTls(account.Tls);
    nntp.SetUser(account.User);
    nntp.SetTrustedFingerprint(account.TrustedFingerprint);
    std::optional<std::string> password;
    if (!account.User.empty()) {
        password = passwords_.Find(server);
        if (!password)
            password = ReadPlainPassword(server);
    }
    nntp.SetPassword(password.value_or(""));
    return !host.empty() && port >= 0;
}

cServerAccount TServerStore::ReadAccount(const std::string& server) const {
    cServerAccount account;
    if (!IsValidName(server))
        return account;
    const TIniFile ini(GetServerSettingsFile(server));
    account.Tls = ini.ReadBool(kSection, "TLS", false);
    account.User = ini.ReadString(kSection, "User", "");
    account.TrustedFingerprint = ini.ReadString(kSection, "TrustedFingerprint", "");
    return account;
}

cStoreResult TServerStore::WriteAccount(const std::string& name, const cServerAccount& account) {
    if (!IsValidName(name))
        return InvalidName();
    // A line break would end the value and start a key of its own.
    if (account.User.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return Refused("A user name cannot hold a line break.");
    TIniFile ini(GetServerSettingsFile(name));
    if (!ini.WriteBool(kSection, "TLS", account.Tls) ||
        !ini.WriteString(kSection, "User", account.User) ||
        !ini.WriteString(kSection, "TrustedFingerprint", account.TrustedFingerprint))
        return Refused(ini.LastError());
    return {};
}

cStoreResult TServerStore::TrustCertificate(const std::string& name,
                                            const std::string& fingerprint) {
    if (!IsValidName(name))
        return InvalidName();
    const auto stored = NormalizeFingerprint(fingerprint);
    if (!stored)
        return Refused("This is not a SHA-256 fingerprint (32 pairs of hex digits).");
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
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Refused("Unable to write to " + path);
    const bool written =
        ::fchmod(fd, 0600) == 0 &&
        ::write(fd, password.data(), password.size()) == static_cast<ssize_t>(password.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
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
    std::string password{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail())
        return std::nullopt;
    return password;
}

cStoreResult TServerStore::ErasePlainPassword(const std::string& server) {
    if (!IsValidName(server))
        return InvalidName();
    const std::string path = GetPlainPasswordFile(server);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return Refused("Unable to delete " + path);
    return {};
}

cFetchLimit TServerStore::ReadFetchLimit(const std::string& server) const {
    cFetchLimit limit;
    if (!IsValidName(server))
        return limit;
    const TIniFile ini(GetServerSettingsFile(server));
    limit.FetchLimit = ini.ReadBool(kSection, "FetchLimit", true);
    // Read even when the limit is off: turning it back on keeps the count.
    limit.FetchCount = ini.ReadInteger(kSection, "FetchCount", kDefaultFetchCount);
    return limit;
}

cStoreResult TServerStore::CreateServer(const std::string& name, const std::string& host,
                                        const std::string& portText) {
    if (!IsValidName(name))
        return InvalidName();
    // mkdir's own EEXIST is the duplicate test: no window between a check
    // and the creation in which another server's settings could be hit.
    // Other failures surface at the settings write below.
    if (MakeFolder(GetServerFolder(name)) == EEXIST)
        return Refused("A server named '" + name + "' already exists.");
    TIniFile ini(GetServerSettingsFile(name));
    if (!ini.WriteString(kSection, "Host", host) ||
        !ini.WriteInteger(kSection, "Port", SafeStrToInt(portText, kDefaultPort)))
        return Refused(ini.LastError());
    return {};
}

cStoreResult TServerStore::ChangeServer(const std::string& name, const std::string& host,
                                        const std::string& portText, bool fetchLimit,
                                        const std::string& countText) {
    if (!IsValidName(name))
        return InvalidName();
    TIniFile ini(GetServerSettingsFile(name));
    if (!ini.WriteString(kSection, "Host", host) ||
        !ini.WriteInteger(kSection, "Port", SafeStrToInt(portText, kDefaultPort)) ||
        !ini.WriteBool(kSection, "FetchLimit", fetchLimit) ||
        !ini.WriteInteger(kSection, "FetchCount", SafeStrToInt(countText, kDefaultFetchCount)))
        return Refused(ini.LastError());
    return {};
}

cStoreResult TServerStore::RenameServer(const std::string& oldName, const std::string& newName) {
    if (!IsValidName(oldName) || !IsValidName(newName))
        return InvalidName();
    if (!ServerExists(oldName))
        return Refused("There is no server named '" + oldName + "'.");
    if (oldName == newName)
        return {};
    const std::string from = StripBackSlash(GetServerFolder(oldName));
    const std::string to = StripBackSlash(GetServerFolder(newName));
    if (EntryExists(to))
        return Refused("A server named '" + newName + "' already exists.");
    if (!RenameNoReplace(from, to))
        return Refused("Unable to rename " + from + " to " + to);
    return {};
}

cStoreResult TServerStore::DeleteServer(const std::string& name) {
    if (!IsValidName(name))
        return InvalidName();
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
    const int error = MakeFolder(folder);
    // Subscribing twice finds the folder and leaves it as it is.
    if (error != 0 && !(error == EEXIST && FolderExists(StripBackSlash(folder))))
        return Refused("Unable to create " + StripBackSlash(folder));
    return {};
}

cStoreResult TServerStore::Unsubscribe(const std::string& server, const std::string& group) {
    if (!IsValidName(server) || !IsValidName(group))
        return InvalidName();
    return Recycle(GetGroupFolder(server, group));
}

cStoreResult TServerStore::StoreGroupList(const std::string& server,
                                          const std::vector<std::string>& groups) {
    if (!IsValidName(server))
        return InvalidName();
    const std::string path = GetGroupListFile(server);
    QByteArray data;
    for (const std::string& group : groups) {
        // One name per line: a name with a line break in it would come back
        // as two, so it is left out.
        if (group.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            continue;
        data.append(group.data(), static_cast<qsizetype>(group.size()));
        data.append("\r\n");
    }
    // Replaced whole through a temporary file: a failed write keeps the last
    // good list.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return Refused("Unable to write to " + path);
    return {};
}

std::vector<std::string> TServerStore::LoadGroupList(const std::string& server) const {
    std::vector<std::string> groups;
    if (!IsValidName(server))
        return groups;
    std::ifstream in(GetGroupListFile(server), std::ios::binary);
    if (!in)
        return groups;
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Lines end in CR LF, LF or CR; the end of the last line is optional.
    size_t start = 0;
    while (start < data.size()) {
        const size_t end = data.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            groups.push_back(data.substr(start));
            break;
        }
        groups.push_back(data.substr(start, end - start));
        start = end + 1;
        if (data[end] == '\r' && start < data.size() && data[start] == '\n')
            ++start;
    }
    return groups;
}
