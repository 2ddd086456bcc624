// The race flow's test build on arena 0 with the player alone: no computer
// car, so the match is decided as soon as it starts. The race over, the
// arena results, the name entry, the new records and the title follow; each
// screen must show in order, told apart by its own colour, and the log must
// note each screen's enter, the developer start's load of the save and the
// save after the records. The cart's best score on arena 0 is -1, so the
// player's score (0, alone) is always a record.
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
// from the results (the countdown and the race take none). The last of them
// may land on the name entry and type letters: seven backspaces erase any
// name (the name entry asks for no time), then A, right, A, right, A and Start
// name the record "ABC"; a last A leaves the new records.
std::string Presses() {
    std::string s;
    auto press = [&](int f, const char* key) { s += std::to_string(f) + ":" + key + " " + std::to_string(f + 6) + ":none "; };
    for (int f = 40; f <= 520; f += 30) press(f, "a");
    int f = 550;
    for (int i = 0; i < 7; i++) press(f, "b"), f += 24;  // past the 300 ms gate
    for (const char* key : {"a", "dpad_right", "a", "dpad_right", "a", "start"}) press(f, key), f += 30;
    press(f + 30, "a");
    return s;
}

// The note the pak holds after the run: the cart's save block with arena
// 0's best score 0 held by "ABC"; the other records as they were. The
// tracks' and the overall records' bytes (from 0x18, 12 x 56 + 4 x 20).
std::string RecordsAfter() {
    CartBytes b = Cart_FrontEndSaveBlock();
    const char name[9] = {'A', 'B', 'C'};
    for (int i = 0; i < 9; i++) b[0x18 + i] = u8(name[i]);
    for (int i = 0; i < 4; i++) b[0x18 + 0x20 + i] = 0;
    return std::string(b.begin() + 0x18, b.begin() + 0x18 + 12 * 56 + 4 * 20);
}

// Player alone on arena 0: decided at once; the race over, the arena
// results, the name typed, the record on the new records, saved, the title.
TEST(ArenaResultsEndToEnd, ThePlayerAloneNamesTheRecordWhichIsSavedBeforeTheTitle) {
    constexpr int kLast = 1100;
    Played run;
    Play(&run, Presses(), kLast);
    ASSERT_NE(run.rc, -1) << run.log;
    EXPECT_EQ(run.rc, 0) << run.log;
    EXPECT_EQ(run.log.find("fatal: "), std::string::npos) << run.log;
    const std::vector<std::string> lines = {"pak: loaded the save (0)",
                                            "devboot: track 0 type 1",
                                            "race-flow-e2e: mode 28 after start step 3, humans 1",
                                            "race-flow-e2e: mode 29",
                                            "race-flow-e2e: mode 34",
                                            "race-flow-e2e: mode 38",
                                            "race-flow-e2e: mode 37",
                                            "pak: saved (0)",
                                            "race-flow-e2e: mode 25"};
    std::vector<size_t> at = Positions(run.log, lines);
    for (size_t i = 0; i < lines.size(); i++) EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << run.log;

    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;
    int results = First(run, 0, [](const Bmp& b) { return Screen(b, kCartArenaResultsColour); });
    int name = First(run, results, [](const Bmp& b) { return Screen(b, kCartNameEntryColour); });
    // The new records show arena 0's page: its track picture (302 at
    // (200, 40)) is there only for a track with a pending record.
    int records = First(run, name, [](const Bmp& b) {
        return Screen(b, kCartNewRecordsColour) &&
               Near(b.at(2 * 208 + 1, 2 * 48 + 1), Shown(Cart_RecordsPicColour(70352)), 8);
    });
    int title = First(run, records, Title);
    EXPECT_GE(results, 0) << run.log;
    EXPECT_GT(name, results);
    EXPECT_GT(records, name) << "the new records with arena 0's page";
    EXPECT_GT(title, records);
    EXPECT_NE(run.pak.find(RecordsAfter()), std::string::npos) << "the pak holds the record named ABC";
}

}  // namespace
