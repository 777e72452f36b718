#pragma once

#include <string>
#include <vector>

// A fresh, empty folder for one test, removed with everything in it when the
// object goes away. Path() ends in "/".
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + name.
    std::string operator/(const std::string& name) const { return path_ + name; }

    // Small file helpers for fixtures; both work on bytes, no line-end
    // translation. ReadFile gives "" for a file that cannot be read.
    static void WriteFile(const std::string& path, const std::string& content);
    static std::string ReadFile(const std::string& path);
    // The names of the entries in folder, sorted.
    static std::vector<std::string> FileNames(const std::string& folder);

  private:
    std::string path_;
};
