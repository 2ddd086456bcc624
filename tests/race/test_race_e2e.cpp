// The race's test build booted straight into a cup race on circuit 4 by
// GMOR_BOOT: one human and five computer cars on the grid, seen from above;
// the human, without input, is taken out at the 8 s cut-off, which ends the
// race: the pot, the bonuses and the ties settle the slots' totals.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"

namespace {
constexpr int kFrames = 600;

struct RaceRun {
    std::string log;
    Bmp shot;
    bool shotOk = false;
    int rc = -1;
};

RaceRun RunRace(int shotFrame) {
    RaceRun r;
    TempFolder dir;
    if (!PlaceProgram(dir, GMOR_RACE_E2E)) return r;
    r.rc = RunPlacedProgram(dir, {"GMOR_ROM=" GMOR_RACE_E2E_CART, "GMOR_EXIT_AFTER=" + std::to_string(kFrames),
                                  "GMOR_SHOT=" + std::to_string(shotFrame), "GMOR_BOOT=type=0,track=4"});
    r.log = ReadFile(dir / "Data/Logs/gmor.log");
    r.shotOk = LoadBmp(dir / ("shot_" + std::to_string(shotFrame) + ".bmp"), &r.shot) && r.shot.w == 640 &&
               r.shot.h == 480;
    return r;
}

// Pixels close to one body colour.
int Count(const Bmp& shot, int r, int g, int b) {
    int n = 0;
    for (int y = 0; y < shot.h; y++)
        for (int x = 0; x < shot.w; x++) {
            Px p = shot.at(x, y);
            if (std::abs(p.r - r) < 60 && std::abs(p.g - g) < 60 && std::abs(p.b - b) < 60) n++;
        }
    return n;
}

TEST(RaceE2E, ABootedCupRaceRunsToItsDecisionAndShowsTheWholeField) {
    RaceRun r = RunRace(30);
    ASSERT_EQ(r.rc, 0) << r.log;
    EXPECT_EQ(r.log.find("fatal: "), std::string::npos) << r.log;
    // The race's game code makes no access the byte-order shadow reports:
    // the start-up's conversion lines are the only "shadow: " lines.
    size_t reports = 0;
    for (size_t at = r.log.find("shadow: "); at != std::string::npos; at = r.log.find("shadow: ", at + 1)) {
        const std::string line = r.log.substr(at, r.log.find('\n', at) - at);
        if (line.find("static values converted") == std::string::npos) reports++;
    }
    EXPECT_EQ(reports, 0u) << r.log;
    EXPECT_NE(r.log.find("devboot: track 4 type 0"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("race-e2e: enter with 6 cars"), std::string::npos) << r.log;
    size_t d = r.log.find("race-e2e: decision after ");
    ASSERT_NE(d, std::string::npos) << r.log;
    std::string decision = r.log.substr(d, r.log.find('\n', d) - d);
    int frames = 0, moved = 0, cars = 0;
    ASSERT_EQ(sscanf(decision.c_str(), "race-e2e: decision after %d frames: no human left, %d of %d cars advanced",
                     &frames, &moved, &cars),
              3)
        << decision;
    EXPECT_EQ(cars, 6);
    EXPECT_GE(moved, 1) << "the computer cars advance along the path\n" << r.log;
    // Every slot's total, distinct once the ties are settled.
    std::set<int> totals;
    for (int slot = 0; slot < 6; slot++) {
        std::string key = "race-e2e: slot " + std::to_string(slot) + " ";
        size_t at = r.log.find(key);
        ASSERT_NE(at, std::string::npos) << r.log;
        int s = 0, car = 0, health = 0, score = 0, total = 0, wrecked = 0;
        ASSERT_EQ(sscanf(r.log.c_str() + at, "race-e2e: slot %d car %d health %d score %d total %d wrecked %d", &s,
                         &car, &health, &score, &total, &wrecked),
                  6);
        EXPECT_EQ(total, score) << slot;
        totals.insert(total);
    }
    EXPECT_EQ(totals.size(), 6u) << r.log;
    ASSERT_TRUE(r.shotOk);
    const int colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};
    for (int t = 0; t < 6; t++) EXPECT_GT(Count(r.shot, colours[t][0], colours[t][1], colours[t][2]), 4) << "car " << t;
}

}  // namespace
