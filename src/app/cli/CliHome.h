#pragma once

#include "util/AppPaths.h"

#include <optional>
#include <string>

// The program's folders: those the windows use (ChooseAppPaths), or those
// under home when given (made absolute, so printed paths are full
// ones; the folder itself is created when missing, not its parents). The
// store and download folders are created when missing. False, with the
// reason in error, when home cannot be used.
bool ResolveAppPaths(const std::optional<std::string>& home, cAppPaths& paths, std::string& error);
