// Which recovery volumes a repair fetches: the fewest blocks that do.
#include "postprocess/RecoveryVolumeChoice.h"

#include <gtest/gtest.h>

TEST(RecoveryVolumeChoice, BlocksAreReadFromTheName) {
    // The count is the number after the plus, so vol127+128 gives 128, and +0 gives 0 rather than
    // no value. The extension matches in either case but must end the name. 99999999 would fit in
    // a uint32_t, so its refusal shows a tighter limit than the type's.
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> cases = {
        {"show.vol00+01.par2", 1},
        {"show.vol3+2.PAR2", 2},
        {"a.b.vol127+128.par2", 128},
        {"show.vol0+0.par2", 0},
        {"show.par2", std::nullopt},
        {"show.vol1+x.par2", std::nullopt},
        {"volume+3.par2", std::nullopt},
        {"show.vol+3.par2", std::nullopt},
        {"show.vol1+3.par2.1", std::nullopt},
        {"show.vol1+99999999.par2", std::nullopt},
    };
    for (const auto& [name, blocks] : cases) {
        EXPECT_EQ(RecoveryBlocksInName(name), blocks) << name;
    }
}

TEST(RecoveryVolumeChoice, FewestBlocksThenFewestVolumes) {
    // The four volumes add up to the 15 blocks posted; s.par2 names no count and is never among
    // the chosen.
    const std::vector<std::string> doubling = {"s.vol00+01.par2", "s.vol01+02.par2",
                                               "s.vol03+04.par2", "s.vol07+08.par2", "s.par2"};
    std::vector<std::string> uniform;
    for (int i = 0; i < 20; ++i) {
        uniform.push_back("u.vol" + std::to_string(i * 10) + "+10.par2");
    }
    struct cCase {
        const char* what;
        std::vector<std::string> unfetched;
        uint64_t needed, inHand, posted;
        std::vector<std::string> chosen;
        std::string refusal;
    };
    // What must be fetched is needed less inHand. With 5 needed and 1 in hand, 4 are short: +2
    // alone is too little and +8 alone does, so +2 is left out. With only +2 unfetched, 1 + 2 = 3
    // stays below 5, hence "3 of them readable".
    const std::vector<cCase> cases = {
        {"5 of 1, 2, 4, 8", doubling, 5, 0, 15, {"s.vol00+01.par2", "s.vol03+04.par2"}, ""},
        {"3: 1 + 2 beats 4", doubling, 3, 0, 15, {"s.vol00+01.par2", "s.vol01+02.par2"}, ""},
        {"8: one volume beats 1 + 2 + 4 + 1", doubling, 8, 0, 15, {"s.vol07+08.par2"}, ""},
        {"15: all of them",
         doubling,
         15,
         0,
         15,
         {"s.vol00+01.par2", "s.vol01+02.par2", "s.vol03+04.par2", "s.vol07+08.par2"},
         ""},
        {"a tie goes to fewer volumes",
         {"t.vol0+2.par2", "t.vol2+2.par2", "t.vol4+4.par2"},
         4,
         0,
         8,
         {"t.vol4+4.par2"},
         ""},
        {"35 of twenty 10s",
         uniform,
         35,
         0,
         200,
         {uniform[0], uniform[1], uniform[2], uniform[3]},
         ""},
        {"too few posted", doubling, 16, 0, 15, {}, "needs 16 recovery blocks, 15 posted"},
        {"nothing needed", doubling, 2, 2, 15, {}, ""},
        {"after +1 and +4 failed, one block read from them",
         {"s.vol01+02.par2", "s.vol07+08.par2"},
         5,
         1,
         15,
         {"s.vol07+08.par2"},
         ""},
        {"after a failure the rest does not do",
         {"s.vol01+02.par2"},
         5,
         1,
         15,
         {},
         "needs 5 recovery blocks, 15 posted, 3 of them readable"},
    };
    for (const cCase& c : cases) {
        const cVolumeChoice choice =
            ChooseRecoveryVolumes(c.unfetched, c.needed, c.inHand, c.posted);
        // Vectors compare in order, so the choice must also keep the order of the unfetched list.
        EXPECT_EQ(choice.Volumes, c.chosen) << c.what;
        EXPECT_EQ(choice.Refusal, c.refusal) << c.what;
    }
}

// Thousands of one-block volumes: too many for the table, still a choice
// that does with no volume to spare.
TEST(RecoveryVolumeChoice, ManyVolumesStillChooseEnough) {
    std::vector<std::string> many;
    for (int i = 0; i < 30000; ++i) {
        // Sizes cycle through 1, 2 and 3, 10000 volumes of each, which makes the 60000 blocks
        // passed as posted.
        many.push_back("m.vol" + std::to_string(i) + "+" + std::to_string(1 + i % 3) + ".par2");
    }
    const cVolumeChoice choice = ChooseRecoveryVolumes(many, 20000, 0, 60000);
    EXPECT_TRUE(choice.Refusal.empty());
    EXPECT_GE(choice.Blocks, 20000u);
    // If no chosen volume can be spared, dropping one leaves at most 19999 blocks, and the largest
    // holds 3, so the total is at most 20002.
    EXPECT_LE(choice.Blocks, 20002u);
}
