#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The ini layer shared by Options.ini and every server's Settings.ini.
// Reading: an absent file, section or key gives the caller's default.
// Writing: every write rewrites the file through a temporary file and a
// rename, keeping every other section and key in place; a write that fails
// returns false and LastError() holds "Unable to write to <path>".
// Section and key names ignore case; values are read without the blanks
// around them. Nothing is kept between calls: every read and write looks at
// the file afresh, so two objects on one file never disagree.
// The one exception is an update: between BeginUpdate and EndUpdate the
// file is read once, reads and writes use that copy, and EndUpdate rewrites
// the file once (a window saving a dozen keys as it closes).
class TIniFile {
  public:
    explicit TIniFile(std::string path);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Decimal, or hexadecimal after "0x"/"0X"; anything else gives the default.
    int32_t ReadInteger(const std::string& section, const std::string& key,
                        int32_t defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int32_t value);
    bool WriteBool(const std::string& section, const std::string& key, bool value); // 1 / 0

    // Writes after this only change the copy read here; a file that cannot
    // be read makes every write of the update fail.
    void BeginUpdate();
    // Writes the update's changes, if any, in one rewrite. False, with
    // LastError() set, when they could not be written.
    bool EndUpdate();

    const std::string& FileName() const { return path_; }
    const std::string& LastError() const { return lastError_; }

  private:
    struct Content;
    bool Fail();
    bool Save(const Content& content);
    std::string path_;
    std::string lastError_;
    std::unique_ptr<Content> update_; // between BeginUpdate and EndUpdate
    bool updateLoaded_ = false;       // the update's copy could be read
    bool updateChanged_ = false;
};
