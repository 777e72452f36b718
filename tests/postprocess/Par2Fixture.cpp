/*
 * Runs the installed par2 through the shell and reads its results back, so tests can compare the
 * program's own par2 code with an independent tool. HavePar2 comes first, so a test can skip
 * itself; Create then makes a set, which ReadSet parses or Par2VerifyDamagedBlocks checks. Folder
 * paths are put in single quotes, but arguments reach the shell as written.
 */
#include "Par2Fixture.h"

#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <vector>

namespace par2fixture {

bool HavePar2() {
    return std::system("command -v par2 >/dev/null 2>&1") == 0;
}

bool Create(const TempFolder& folder, const std::string& arguments) {
    const std::string command =
        "cd '" + folder.Path() + "' && par2 create -q -q -t2 " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

cPar2Set ReadSet(const TempFolder& folder, const std::vector<std::string>& names) {
    // One reader takes all the files, so their packets add up to a single set.
    TPar2Reader reader;
    for (const std::string& name : names) {
        const std::string bytes = TempFolder::ReadFile(folder / name);
        reader.Read(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }
    return reader.Set();
}

int Par2VerifyDamagedBlocks(const TempFolder& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder.Path() + "' && par2 verify " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    // "You have 25 out of 27 data blocks available." (absent when all are)
    std::smatch match;
    if (std::regex_search(output, match,
                          std::regex(R"(You have (\d+) out of (\d+) data blocks available)"))) {
        // With 25 out of 27 available, the result is 2.
        return std::stoi(match[2]) - std::stoi(match[1]);
    }
    return output.find("All files are correct") != std::string::npos ? 0 : -1;
}

} // namespace par2fixture
