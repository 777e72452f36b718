#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Running the command-line program as a user does, for the end-to-end tests.
struct cRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// What a run gets beside its arguments.
struct cRunSetting {
    std::string Input;                                     // standard input
    std::map<std::string, std::optional<std::string>> Env; // nullopt: removed
};

// Runs halvorn-zarvo-cli --home home args..., with TZ=UTC so that dates
// print the same on every machine, and the user's data folder (where the
// trash is) inside home, so unsubscribing leaves nothing behind.
cRun RunCli(const std::string& home, const std::vector<std::string>& args,
            const cRunSetting& setting = {});

std::vector<std::string> Lines(const std::string& text);
std::vector<std::string> Fields(const std::string& line);
std::string Describe(const cRun& run);
