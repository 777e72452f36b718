// Archive sets found among a job folder's names, volumes in reading order.
#include "postprocess/ArchiveSets.h"

#include "postprocess/ArchiveCleanUp.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tNames = std::vector<std::string>;

// What is printed when a comparison fails. Folder is handed over in the order written here, so a
// case can show volumes arriving shuffled.
struct cSetCase {
    const char* What;
    tNames Folder;
    // One line per set: "format name: volume volume ... [missing: ...]".
    tNames Expected;
};

// Flattens a set into one line of text, so that a single vector comparison covers the format, the
// set's name, the order of its volumes and the gaps. A set with y.r00 on hand and y.rar absent
// becomes "rar y: y.r00 [missing: y.rar]".
std::string Describe(const cArchiveSet& set) {
    std::string text = std::string(ArchiveFormatName(set.Format)) + " " + set.Name + ":";
    for (const std::string& volume : set.Volumes)
        text += " " + volume;
    // The bracket appears just when something is missing, so an expected line without it also
    // asserts that the set is complete.
    if (!set.Missing.empty()) {
        text += " [missing:";
        for (const std::string& volume : set.Missing)
            text += " " + volume;
        text += "]";
    }
    return text;
}

TEST(ArchiveSets, FindsEachFormatsVolumesInOrder) {
    // The order of the expected lines counts too: "B" comes before "a" although a.7z is listed
    // first in the folder.
    const std::vector<cSetCase> cases = {
        {"new-style rar, posted out of order, other files ignored",
         {"x.part10.rar", "x.part02.rar", "x.part01.rar", "x.nfo", "x.par2", "x.part03.rar",
          "x.part04.rar", "x.part05.rar", "x.part06.rar", "x.part07.rar", "x.part08.rar",
          "x.part09.rar"},
         {"rar x: x.part01.rar x.part02.rar x.part03.rar x.part04.rar x.part05.rar x.part06.rar "
          "x.part07.rar x.part08.rar x.part09.rar x.part10.rar"}},
        {"old-style rar: .rar first, then r00, r01",
         {"Show.S01.r01", "Show.S01.rar", "Show.S01.r00"},
         {"rar Show.S01: Show.S01.rar Show.S01.r00 Show.S01.r01"}},
        {"a gap and an absent first volume are named",
         {"x.part2.rar", "x.part4.rar", "y.r00"},
         {"rar x: x.part2.rar x.part4.rar [missing: x.part1.rar x.part3.rar]",
          "rar y: y.r00 [missing: y.rar]"}},
        {"7z single and split, case kept in names",
         {"a.7z", "B.7Z.002", "B.7Z.001", "B.7Z.003"},
         {"7z B: B.7Z.001 B.7Z.002 B.7Z.003", "7z a: a.7z"}},
        {"zip single, spanned (.zip last) and split by bytes",
         {"s.zip", "t.z02", "t.zip", "t.z01", "u.zip.002", "u.zip.001"},
         {"zip s: s.zip", "zip t: t.z01 t.z02 t.zip", "zip u: u.zip.001 u.zip.002"}},
        {"spanned zip without its .zip", {"t.z01"}, {"zip t: t.z01 [missing: t.zip]"}},
        {"names that only look like archives",
         {".rar", "x.7z.1", "x.partA.rar", "notes.r", "film.mkv", "x.zip.ext"},
         {"rar x.partA: x.partA.rar"}},
    };
    for (const cSetCase& c : cases) {
        tNames found;
        for (const cArchiveSet& set : FindArchiveSets(c.Folder))
            found.push_back(Describe(set));
        EXPECT_EQ(found, c.Expected) << c.What;
    }
}

TEST(ArchiveSets, AnArchiveMadeByAnUnpackIsNotASetAgain) {
    // Both inner volumes would form a complete rar set by themselves; naming them in the second
    // argument as unpacked files is what leaves "outer" as the only set.
    const tNames folder = {"outer.7z", "inner.part1.rar", "inner.part2.rar", "film.mkv"};
    auto sets = FindArchiveSets(folder, {"inner.part1.rar", "inner.part2.rar", "film.mkv"});
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Name, "outer");
}

// Clean-up deletes the set's volumes and the par2 files, never anything
// else: not the content, not a folder or a symlink under a volume's name,
// not a name reaching outside.
TEST(ArchiveCleanUp, DeletesVolumesAndPar2FilesOnly) {
    TempFolder folder;
    namespace fs = std::filesystem;
    for (const char* name :
         {"x.part1.rar", "x.part2.rar", "x.par2", "x.vol0+1.PAR2", "film.mkv", "y.7z"})
        TempFolder::WriteFile(folder / name, "data");
    // Together these two names look like a split 7z called "z", so the set finder, which sees
    // names alone, reports them as volumes. Telling a folder or a symlink from a plain file is
    // left to the clean-up.
    fs::create_directory(folder / "z.7z.001");
    fs::create_symlink(folder / "film.mkv", folder / "z.7z.002");
    TempFolder outside;
    TempFolder::WriteFile(outside / "keep.rar", "data");

    tNames names;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::vector<cArchiveSet> sets = FindArchiveSets(names);
    cArchiveSet hostile{
        eArchiveFormat::Rar,
        "keep",
        {"../" + fs::path(outside.Path()).parent_path().filename().string() + "/keep.rar"},
        {}};
    // The set passed in mixes real volumes of x, the two impostors of z and the path outside. Set
    // y is left out, so y.7z has to survive although it is an archive.
    for (cArchiveSet& set : sets)
        if (set.Name == "x" || set.Name == "z")
            hostile.Volumes.insert(hostile.Volumes.end(), set.Volumes.begin(), set.Volumes.end());

    cCleanUpInput input{folder.Path(), {hostile}, Par2FileNames(names), true};
    EXPECT_TRUE(CleanUpAfterSuccess(input).Deleted.empty()) << "keep deletes nothing";
    EXPECT_TRUE(fs::exists(folder / "x.part1.rar"));

    // The same input runs a second time with only Keep changed, so the deletions below can come
    // from nothing else.
    input.Keep = false;
    cCleanUpResult result = CleanUpAfterSuccess(input);
    // Sorted because the order of deletion is not part of what is checked.
    std::sort(result.Deleted.begin(), result.Deleted.end());
    EXPECT_EQ(result.Deleted, (tNames{"x.par2", "x.part1.rar", "x.part2.rar", "x.vol0+1.PAR2"}));
    EXPECT_EQ(result.Errors.size(), 3u); // the folder, the symlink, the path outside
    // symlink_status looks at the link itself. A plain exists would follow z.7z.002 to film.mkv
    // and report on that file instead.
    for (const char* kept : {"film.mkv", "y.7z", "z.7z.001", "z.7z.002"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / kept))) << kept;
    EXPECT_TRUE(fs::exists(outside / "keep.rar"));
}

} // namespace
