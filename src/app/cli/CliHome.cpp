/*
 * Works out the folders the program uses, by the windows' rule or below a given home, and creates
 * the working folders either way.
 */
#include "CliHome.h"

#include "util/Utils.h"

#include <filesystem>
#include <system_error>

bool ResolveAppPaths(const std::optional<std::string>& home, cAppPaths& paths, std::string& error) {
    if (!home) {
        // The windows' rule: beside the executable when it runs portable,
        // the desktop's per-user folders when installed.
        paths = ChooseAppPaths(ProbePathInputs());
        CreateWorkingFolders(paths);
        return true;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(*home, ec);
    if (!ec) {
        // Makes one level only; a folder that already exists is no error.
        std::filesystem::create_directory(absolute, ec);
    }
    // The folder test can fail with ec clear; the message then ends without a system reason.
    if (ec || !FolderExists(StripBackSlash(absolute.lexically_normal().string()))) {
        error = "Unable to use " + *home + " as the home folder" +
                (ec ? ": " + ec.message() : std::string());
        return false;
    }
    paths = cAppPaths::FromAppFolder(
        AddBackSlash(StripBackSlash(absolute.lexically_normal().string())));
    CreateWorkingFolders(paths);
    return true;
}
