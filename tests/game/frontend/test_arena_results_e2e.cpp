// The race flow's test build on arena 0 with the player alone: no computer
// car, so the match is decided as soon as it starts. The race over, the
// arena results and the name entry follow; each screen must show in order,
// told apart by its own colour, and the log must note each screen's enter.
// The cart's best score on arena 0 is -1, so the player's score is always a
// record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/program_run.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/src/temp_folder.h"
#include "tools/mkcart/cart_records.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/frontend.h"

namespace {
constexpr int kStep = 20;

// A 0xRRGGBBAA colour as a 16-bit texel shows it (5 bits a channel).
Px Shown(u32 rgba) {
    auto ch = [&](int shift) {
        int v = int(rgba >> shift & 0xFF) >> 3;
        return u8(v << 3 | v >> 2);
    };
    return Px{ch(24), ch(16), ch(8), 255};
}

// The screens are full-screen backgrounds; (300, 230) of the 320 x 240
// screen is free of their pictures and texts.
bool Screen(const Bmp& b, u32 rgba) { return Near(b.at(2 * 300 + 1, 2 * 230 + 1), Shown(rgba), 8); }
bool Title(const Bmp& b) { return Near(b.at(2 * 40 + 1, 2 * 120 + 1), Shown(kCartTitleColour), 8); }

struct Played {
    TempFolder dir;
    std::string log, pak;
    std::vector<Bmp> shots;  // frame kStep * (i + 1)
    int rc = -1;
};

void Play(Played* run, const std::string& press, int last) {
    if (!PlaceProgram(run->dir, GMOR_RACE_FLOW_E2E)) return;
    std::string shots;
    for (int f = kStep; f < last; f += kStep) shots += (shots.empty() ? "" : ",") + std::to_string(f);
    run->rc = RunPlacedProgram(run->dir, {"GMOR_ROM=" GMOR_RACE_FLOW_E2E_CART, "GMOR_BOOT=type=1,track=0,players=1,car=0",
                                          "GMOR_PRESS=" + press, "GMOR_EXIT_AFTER=" + std::to_string(last),
                                          "GMOR_SHOT=" + shots});
    run->log = ReadFile(run->dir / "Data/Logs/gmor.log");
    run->pak = ReadFile(run->dir / "Data/Saves/pak1.mpk");
    for (int f = kStep; f < last; f += kStep) {
        Bmp b;
        if (!LoadBmp(run->dir / ("shot_" + std::to_string(f) + ".bmp"), &b)) break;
        run->shots.push_back(b);
    }
}

template <typename F>
int First(const Played& run, int from, F seen) {
    for (int i = from < 0 ? 0 : from; i < int(run.shots.size()); i++)
        if (seen(run.shots[i])) return i;
    return -1;
}

// Where each line stands in the log; npos when it is missing.
std::vector<size_t> Positions(const std::string& log, const std::vector<std::string>& lines) {
    std::vector<size_t> at;
    size_t from = 0;
    for (const std::string& l : lines) {
        size_t p = from == std::string::npos ? std::string::npos : log.find(l, from);
        at.push_back(p);
        from = p;
    }
    return at;
}

// A every half second ends the intro and goes on from the race over and
// from the results (the countdown and the race take none).
std::string Presses() {
    std::string s;
    for (int f = 40; f <= 700; f += 30) s += std::to_string(f) + ":a " + std::to_string(f + 6) + ":none ";
    return s;
}

// Player alone on arena 0: decided at once; the race over, the arena
// results and, for the record over the cart's -1, the name entry.
TEST(ArenaResultsEndToEnd, ThePlayerAloneIsDecidedAtOnceAndGoesOnToTheNameEntry) {
    constexpr int kLast = 800;
    Played run;
    Play(&run, Presses(), kLast);
    ASSERT_NE(run.rc, -1) << run.log;
    EXPECT_EQ(run.rc, 0) << run.log;
    EXPECT_EQ(run.log.find("fatal: "), std::string::npos) << run.log;
    const std::vector<std::string> lines = {"race-flow-e2e: mode 28 after start step 3, humans 1",
                                            "race-flow-e2e: mode 29", "race-flow-e2e: mode 34",
                                            "race-flow-e2e: mode 38"};
    std::vector<size_t> at = Positions(run.log, lines);
    for (size_t i = 0; i < lines.size(); i++) EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << run.log;

    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;
    int results = First(run, 0, [](const Bmp& b) { return Screen(b, kCartArenaResultsColour); });
    int name = First(run, results, [](const Bmp& b) { return Screen(b, kCartNameEntryColour); });
    EXPECT_GE(results, 0) << run.log;
    EXPECT_GT(name, results);
}

}  // namespace
