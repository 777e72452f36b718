#include "util/IniFile.h"

#include "util/Utils.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// "[MainWindow]" -> "MainWindow"; anything else is no section header.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    const size_t close = line.find(']');
    return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

// "Port = 119" -> {"Port", "119"}; comments (";", "#"), blank lines and lines
// without "=" are no keys.
std::optional<std::pair<std::string_view, std::string_view>> KeyOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' ||
        trimmed.front() == '[')
        return std::nullopt;
    const size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1)));
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

// The file as lines, each with its own line end, so a rewrite gives back
// every line it did not change byte for byte.
struct TIniFile::Content {
    struct cLine {
        std::string text;
        std::string eol; // "\r\n", "\n" or "" (a last line without one)
    };
    std::vector<cLine> lines;
    // A UTF-8 byte order mark, as editors on some systems put in front of
    // the first line: kept for the rewrite, never part of a section name.
    std::string bom;

    // False only when the file exists and cannot be read; an absent file is
    // an empty one.
    bool Load(const std::string& path) {
        lines.clear();
        bom.clear();
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return !ec;
        // QFile reports a folder or a read error as a failure; a stream
        // would throw from inside the read instead.
        QFile in(QFile::decodeName(QByteArray::fromStdString(path)));
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
        const std::string data = bytes.toStdString();
        size_t start = 0;
        if (data.starts_with(kUtf8Bom)) {
            bom = kUtf8Bom;
            start = bom.size();
        }
        while (start < data.size()) {
            size_t end = data.find('\n', start);
            cLine line;
            if (end == std::string::npos) {
                line.text = data.substr(start);
                start = data.size();
            } else {
                line.text = data.substr(start, end - start);
                line.eol = "\n";
                start = end + 1;
            }
            if (!line.eol.empty() && !line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.eol = "\r\n";
            }
            lines.push_back(std::move(line));
        }
        return true;
    }

    std::string Serialise() const {
        std::string data = bom;
        for (const cLine& line : lines)
            data += line.text + line.eol;
        return data;
    }

    // The end new lines get: the one the file already uses, "\n" for a new
    // file.
    std::string Eol() const { return lines.empty() || lines[0].eol.empty() ? "\n" : lines[0].eol; }

    // Index of the first header of the section, or lines.size().
    size_t FindSection(std::string_view section) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto name = SectionOf(lines[i].text);
            if (name && SameName(*name, section))
                return i;
        }
        return lines.size();
    }

    // One past the last line of the section whose header is at header.
    size_t SectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < lines.size() && !SectionOf(lines[i].text))
            ++i;
        return i;
    }

    // Index of the key's line inside the section, or lines.size().
    size_t FindKey(std::string_view section, std::string_view key) const {
        const size_t header = FindSection(section);
        if (header == lines.size())
            return lines.size();
        const size_t end = SectionEnd(header);
        for (size_t i = header + 1; i < end; ++i) {
            const auto entry = KeyOf(lines[i].text);
            if (entry && SameName(entry->first, key))
                return i;
        }
        return lines.size();
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        const size_t found = FindKey(section, key);
        if (found != lines.size()) {
            // Keep the key as the file spells it; only the value changes.
            const std::string spelled(KeyOf(lines[found].text)->first);
            lines[found].text = spelled + "=" + value;
            return;
        }
        const std::string eol = Eol();
        if (!lines.empty() && lines.back().eol.empty())
            lines.back().eol = eol;
        const size_t header = FindSection(section);
        if (header == lines.size()) {
            if (!lines.empty() && !Trim(lines.back().text).empty())
                lines.push_back({"", eol});
            lines.push_back({"[" + section + "]", eol});
            lines.push_back({key + "=" + value, eol});
            return;
        }
        // After the section's last non-blank line, so the blank line that
        // separates it from the next section stays where it is.
        size_t at = SectionEnd(header);
        while (at > header + 1 && Trim(lines[at - 1].text).empty())
            --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), {key + "=" + value, eol});
    }
};

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

TIniFile::~TIniFile() = default;

bool TIniFile::Fail() {
    lastError_ = "Unable to write to " + path_;
    return false;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    Content loaded;
    if (!update_ && !loaded.Load(path_))
        return defaultValue;
    const Content& content = update_ ? *update_ : loaded;
    const size_t found = content.FindKey(section, key);
    if (found == content.lines.size())
        return defaultValue;
    return std::string(KeyOf(content.lines[found].text)->second);
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int32_t defaultValue) const {
    const std::string text = ReadString(section, key, "");
    // Decimal, or hexadecimal after "0x"; the "$" form SafeStrToInt also
    // knows is not an ini integer.
    if (text.empty() || text.find('$') != std::string::npos)
        return defaultValue;
    return SafeStrToInt(text, defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // A line break would end the line early and turn the rest of the value
    // into keys or sections of its own; names that cannot be read back as
    // written are refused the same way.
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(value) || section.find(']') != std::string::npos ||
        key.find('=') != std::string::npos || Trim(section) != section || Trim(key) != key ||
        key.front() == ';' || key.front() == '#' || key.front() == '[')
        return Fail();

    if (update_) {
        updateChanged_ = true; // EndUpdate fails too when this one does
        if (!updateLoaded_)
            return Fail();
        update_->Set(section, key, value);
        lastError_.clear();
        return true;
    }
    Content content;
    if (!content.Load(path_))
        return Fail(); // never replace a file we could not read
    content.Set(section, key, value);
    return Save(content);
}

void TIniFile::BeginUpdate() {
    update_ = std::make_unique<Content>();
    updateLoaded_ = update_->Load(path_);
    updateChanged_ = false;
}

bool TIniFile::EndUpdate() {
    const std::unique_ptr<Content> update = std::move(update_);
    if (!update || !updateChanged_)
        return true;
    if (!updateLoaded_)
        return Fail(); // never replace a file we could not read
    return Save(*update);
}

bool TIniFile::Save(const Content& content) {
    // A temporary file beside the target, renamed over it on commit: a crash
    // or a full disk leaves the old file whole.
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path_)));
    if (!file.open(QIODevice::WriteOnly))
        return Fail();
    const QByteArray data = QByteArray::fromStdString(content.Serialise());
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        file.commit();
        return Fail();
    }
    if (!file.commit())
        return Fail();
    lastError_.clear();
    return true;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}
