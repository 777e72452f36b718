#include "util/AppPaths.h"

#include "util/Utils.h"

#include <filesystem>
#include <system_error>

cAppPaths cAppPaths::FromAppFolder(const std::string& appFolder) {
    cAppPaths paths;
    paths.AppFolder = AddBackSlash(appFolder);
    paths.WorkFolder = paths.AppFolder + "NewsDB/";
    paths.DecodeFolder = paths.AppFolder + "Download/";
    paths.OptionsINIFile = paths.AppFolder + "Options.ini";
    return paths;
}

std::string ExecutableFolder() {
    std::error_code ec;
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || exe.empty() || exe.front() != '/') {
        // No /proc: the folder we were started from is the best guess left.
        return AddBackSlash(std::filesystem::current_path(ec).string());
    }
    // Cut after the last separator: "/opt/hz/halvorn-zarvo" gives
    // "/opt/hz/", one in the root "/x" gives "/" (never "//").
    return exe.substr(0, exe.rfind(kPathSeparator) + 1);
}

void CreateWorkingFolders(const cAppPaths& paths) {
    for (const std::string& folder : {paths.WorkFolder, paths.DecodeFolder}) {
        const std::string item = StripBackSlash(folder);
        if (FolderExists(item))
            continue;
        // create_directory makes one folder and fails when its parent is
        // missing; a failure is left to whoever needs the folder later.
        std::error_code ec;
        std::filesystem::create_directory(item, ec);
    }
}
