/*
 * Works out where the program keeps its store, downloads and options, and makes those folders.
 * ProbePathInputs gathers the facts from the process, the disk and the environment; ChooseAppPaths
 * turns them into paths without touching any of these itself, so its answer depends on its
 * argument alone. CreateWorkingFolders then takes the chosen paths, and their Portable flag
 * decides how much of a missing chain it may create.
 */
#include "util/AppPaths.h"

#include "util/Utils.h"

#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // getenv gives null for an unset name, which std::string must not be built from; unset and
    // empty therefore look the same to the callers.
    return value ? std::string(value) : std::string();
}

// $XDG_x_HOME when it is an absolute path, else HOME + fallback.
std::string BaseFolder(const std::string& xdg, const std::string& home, const char* fallback) {
    // With xdg "data" and home "/home/u", the relative value is passed over and the result is
    // "/home/u/.local/share/" for that fallback. The fallback has to end in "/", since callers
    // append a folder name directly.
    if (!xdg.empty() && xdg.front() == '/') {
        return AddBackSlash(xdg);
    }
    return AddBackSlash(home) + fallback;
}

std::string ParentFolder(const std::string& file) {
    // Without a separator rfind gives npos, and npos + 1 wraps to 0, so a bare file name yields an
    // empty folder.
    return file.substr(0, file.rfind(kPathSeparator) + 1);
}

} // namespace

cAppPaths cAppPaths::FromAppFolder(const std::string& appFolder) {
    cAppPaths paths;
    paths.AppFolder = AddBackSlash(appFolder);
    paths.WorkFolder = paths.AppFolder + "NewsDB/";
    paths.DecodeFolder = paths.AppFolder + "Download/";
    paths.OptionsINIFile = paths.AppFolder + "Options.ini";
    paths.Portable = true;
    return paths;
}

cAppPaths ChooseAppPaths(const cPathInputs& inputs) {
    // A marker alone is not enough: in a folder that cannot be written to, the installed layout is
    // used even when "NewsDB" is there.
    if (inputs.FolderWritable && (inputs.HasNewsDB || inputs.HasPortableFile)) {
        return cAppPaths::FromAppFolder(inputs.ExecutableFolder);
    }
    cAppPaths paths;
    paths.AppFolder = AddBackSlash(inputs.ExecutableFolder);
    paths.Portable = false;
    const std::string own = std::string(kInstalledFolderName) + "/";
    paths.WorkFolder =
        BaseFolder(inputs.XdgDataHome, inputs.Home, ".local/share/") + own + "NewsDB/";
    paths.OptionsINIFile =
        BaseFolder(inputs.XdgConfigHome, inputs.Home, ".config/") + own + "Options.ini";
    const std::string downloads = inputs.DownloadLocation.empty()
                                      ? AddBackSlash(inputs.Home) + "Downloads/"
                                      : AddBackSlash(inputs.DownloadLocation);
    paths.DecodeFolder = downloads + kInstalledDownloadFolderName + "/";
    return paths;
}

cPathInputs ProbePathInputs() {
    cPathInputs inputs;
    inputs.ExecutableFolder = ExecutableFolder();
    const std::string folder = StripBackSlash(inputs.ExecutableFolder);
    inputs.FolderWritable = ::access(folder.c_str(), W_OK) == 0;
    // With an error code these checks answer false for a missing or unreadable entry instead of
    // throwing. The code itself is not looked at.
    std::error_code ec;
    inputs.HasNewsDB = std::filesystem::is_directory(inputs.ExecutableFolder + "NewsDB", ec);
    inputs.HasPortableFile =
        std::filesystem::is_regular_file(inputs.ExecutableFolder + "portable", ec);
    inputs.XdgDataHome = Environment("XDG_DATA_HOME");
    inputs.XdgConfigHome = Environment("XDG_CONFIG_HOME");
    inputs.Home = Environment("HOME");
    if (inputs.Home.empty()) {
        inputs.Home = "/tmp";
    }
    inputs.DownloadLocation =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
    return inputs;
}

std::string ExecutableFolder() {
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // read_symlink returns an empty path on failure, so both the error and the text are checked
    // before the cut below relies on a leading "/".
    if (ec || exe.empty() || exe.front() != '/') {
        // No /proc: the folder we were started from is the best guess left.
        return AddBackSlash(std::filesystem::current_path(ec).string());
    }
    // Cut after the last separator: "/opt/hz/halvorn-zarvo" gives
    // "/opt/hz/", one in the root "/x" gives "/" (never "//").
    return exe.substr(0, exe.rfind(kPathSeparator) + 1);
}

void CreateWorkingFolders(const cAppPaths& paths) {
    for (const std::string& folder :
         {paths.WorkFolder, paths.DecodeFolder, ParentFolder(paths.OptionsINIFile)}) {
        const std::string item = StripBackSlash(folder);
        if (item.empty() || FolderExists(item))
            continue;
        // A failure is left to whoever needs the folder later.
        std::error_code ec;
        if (paths.Portable) {
            // create_directory makes one folder and fails when its parent
            // is missing.
            std::filesystem::create_directory(item, ec);
        } else {
            std::filesystem::create_directories(item, ec);
        }
    }
}
