// Files posted under random names get their par2 names back, by the MD5 of
// their first 16 KB; refused and taken names are kept, with a reason.
#include "postprocess/Par2NameRestore.h"

#include "Par2Fixture.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace par2fixture;

namespace {

// Describes a file as the planner expects it: its name, its full size and the MD5 of its first
// 16384 bytes. A shorter file, such as the 300 bytes of tiny.txt, is hashed whole.
cPostedFile Posted(const TempFolder& folder, const std::string& name) {
    const std::string bytes = TempFolder::ReadFile(folder / name);
    const std::size_t head = std::min<std::size_t>(bytes.size(), 16384);
    return {name, bytes.size(),
            Md5Of(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), head))};
}

// Sorted, because a directory iterator gives entries in no fixed order.
std::vector<std::string> Names(const TempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Both texts must occur in the same reason, so a file name in one reason and the cause in another
// do not count.
bool Mentions(const std::vector<std::string>& reasons, const std::string& a, const std::string& b) {
    return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& r) {
        return r.find(a) != std::string::npos && r.find(b) != std::string::npos;
    });
}

} // namespace

TEST(Par2NameRestore, ObfuscatedNamesGetTheirPar2Names) {
    if (!HavePar2()) {
        GTEST_SKIP() << "par2 is not installed";
    }
    TempFolder posted;
    const std::vector<std::string> names = {"show.part1.rar", "show.part2.rar", "show.part3.rar",
                                            "show.nfo", "tiny.txt"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Each file gets its own seed, so no two share the hash they are matched by. The sizes run
        // from 40000 to 43000 bytes, well past the first 16 KB, except for tiny.txt, which stays
        // below it.
        const std::size_t size = names[i] == "tiny.txt" ? 300 : 40000 + i * 1000;
        TempFolder::WriteFile(posted / names[i], RandomBytes(size, static_cast<uint32_t>(i + 1)));
    }
    std::string files;
    for (const std::string& name : names) {
        files += " " + name;
    }
    ASSERT_TRUE(Create(posted, "-s4096 -r5 show.par2" + files));
    cPar2Set set = ReadSet(posted, {"show.par2"});
    ASSERT_EQ(set.Files.size(), names.size());
    // A set naming a file outside the folder (the reader refuses it).
    for (auto& [id, file] : set.Files) {
        // Only the name changes; the MD5s stay, so x0.bin still matches this entry and it is the
        // name that stops the rename. The refusal is a stored field and has to be worked out again
        // for the new name.
        if (file.Name == "show.nfo") {
            file.Name = "../show.nfo";
            file.NameRefusal = Par2NameRefusal(file.Name);
        }
    }

    TempFolder job;
    fs::copy_file(posted / "show.part1.rar", job / "a8f3k2.bin");
    fs::copy_file(posted / "show.part2.rar", job / "q91zz.bin");
    fs::copy_file(posted / "show.part3.rar", job / "show.part3.rar"); // as posted
    fs::copy_file(posted / "show.nfo", job / "x0.bin");
    fs::copy_file(posted / "tiny.txt", job / "t.bin");
    TempFolder::WriteFile(job / "show.part2.rar", "something else"); // the name is taken
    TempFolder::WriteFile(job / "unknown.bin", RandomBytes(5000, 99));

    // show.part2.rar is on disk but left out of this list, so the planner can learn that the name
    // is taken only by looking into the folder.
    std::vector<cPostedFile> downloaded;
    for (const char* name :
         {"a8f3k2.bin", "q91zz.bin", "show.part3.rar", "x0.bin", "t.bin", "unknown.bin"}) {
        downloaded.push_back(Posted(job, name));
    }
    const cNameRestore plan = PlanNameRestore(job.Path(), downloaded, set);
    // Four of the six files match an entry under another name: two can be renamed and two are held
    // back. show.part3.rar already has its name and unknown.bin matches nothing, so neither gives
    // a rename or a reason.
    ASSERT_EQ(plan.Renames.size(), 2u);
    EXPECT_EQ(plan.Renames[0].From, "a8f3k2.bin");
    EXPECT_EQ(plan.Renames[0].To, "show.part1.rar");
    EXPECT_EQ(plan.Renames[1].From, "t.bin");
    EXPECT_EQ(plan.Renames[1].To, "tiny.txt");
    EXPECT_EQ(plan.Reasons.size(), 2u);
    EXPECT_TRUE(Mentions(plan.Reasons, "'q91zz.bin'", "taken"));
    EXPECT_TRUE(Mentions(plan.Reasons, "'x0.bin'", "path"));

    // An empty result means that every rename went through.
    EXPECT_TRUE(ApplyRenames(job.Path(), plan.Renames).empty());
    EXPECT_EQ(Names(job),
              (std::vector<std::string>{"q91zz.bin", "show.part1.rar", "show.part2.rar",
                                        "show.part3.rar", "tiny.txt", "unknown.bin", "x0.bin"}));
    EXPECT_EQ(TempFolder::ReadFile(job / "show.part1.rar"),
              TempFolder::ReadFile(posted / "show.part1.rar"));
    EXPECT_EQ(TempFolder::ReadFile(job / "show.part2.rar"), "something else");

    // A name taken between the plan and the renaming is not replaced.
    TempFolder::WriteFile(job / "late.bin", "late");
    // Written by hand, past the planner, so the check for an existing target has to happen in
    // ApplyRenames itself. A plain rename on POSIX would silently replace late.bin.
    const std::vector<cRename> late = {{"unknown.bin", "late.bin"}};
    EXPECT_EQ(ApplyRenames(job.Path(), late).size(), 1u);
    EXPECT_EQ(TempFolder::ReadFile(job / "late.bin"), "late");
}
