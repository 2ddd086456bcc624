// A championship cup on the demo cart from its first race on: the program's
// test build gmor_demo_players (the game's clock one frame a game frame, so
// that the presses land on their screens whatever the machine's pace), one
// player. The main menu's cup, its first cup and car 0 into the cup's first
// race on circuit 4, the human held on the gas until its deadline puts it
// out; the race's results, the circuit table of the cup's totals so far,
// B on it back to the results and A to the table again, then the course
// intro of the cup's second race (circuit 5) and its start.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_race_flow.h"
#include "tools/mkcart/cart_results.h"

namespace {
// The circuit table: its own background, six lines of the cup's standings
// (each with its row icon and its points cell, right-aligned at x 300) and
// the human's marker on the line of the human's place (in *humanLine).
bool CircuitTable(const Bmp& b, int* humanLine) {
    *humanLine = -1;
    if (!Is(b, 300, 230, kCartCircuitTableColour)) return false;
    for (int l = 0; l < 6; l++) {
        const int y = kCartResultLineY + kCartResultLineStep * l;
        if (!Is(b, 29, y + 2, kCartResultIconColour) || !Is(b, 297, y + 4, 0xC0C0C0FFu)) return false;
        if (Is(b, 20, y - 4, 0xF80000FFu)) *humanLine = l;
    }
    return true;
}

// The first cup's first two races on the demo cart: circuits 4 and 5.
constexpr s32 kFirstTrack = 4, kSecondTrack = 5;
// The first race is over some 42 s of its clock after the green light (the
// human's deadline), at frame 3700 at the latest here; the run ends once the
// second race has started.
constexpr int kLast = 4500;
// The frame-locked run's circuit table is up from frame 3925 to the A of
// 4000, where B instead goes back to the results, whose A of 4100 brings
// the table again.
constexpr int kTableBack = 4000;

// Start a few times on the title (up by frame 100 without the intros), A
// on the cup item, the first cup, car 0 and the course intro, then the gas
// held; from the end of the countdown on, the gas let go for two frames
// every 100: each is a fresh A for the race-over screen, the results, the
// circuit table and the next intro (B in place of the table's first).
std::string Presses() {
    std::string s;
    for (int f = 100; f <= 160; f += 30) s += PressAt(f, 0, "start") + PressAt(f, 6, "none");
    for (int f = 250; f <= 490; f += 60) s += PressAt(f, 0, "a") + PressAt(f, 10, "none");
    s += PressAt(550, 0, "a");
    for (int f = 1300; f < kLast; f += 100) {
        s += f == kTableBack ? PressAt(f, 0, "b") + PressAt(f, 4, "none") + PressAt(f, 6, "a")
                             : PressAt(f, 0, "none") + PressAt(f, 2, "a");
    }
    return s;
}

TEST(WholeGameCup, TheFirstRaceItsResultsTheCircuitTableAndTheNextRace) {
    Played run;
    Play(&run, kQuietStart, Presses(), kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;

    const int menu = First(run, 0, MainMenu);
    const int cup = First(run, menu, CupMenu);
    const int cars = First(run, cup, CarSelect);
    EXPECT_GE(menu, 0) << run.log;
    EXPECT_GT(cup, menu);
    ASSERT_GT(cars, cup);
    // The cup's first race, on its first track.
    const int intro = First(run, cars, [](const Bmp& b) { return CourseIntro(b, kFirstTrack); });
    const int race = First(run, intro, Hud);
    const int over = First(run, race, RaceOver);
    EXPECT_GT(intro, cars) << "the first race's course intro";
    EXPECT_GT(race, intro);
    ASSERT_GT(over, race) << "the first race is over by its deadline";
    // Its results: the table, the human's line on it.
    const int results = First(run, over, [](const Bmp& b) {
        int human;
        return ResultsTable(b, &human) && human >= 0;
    });
    ASSERT_GT(results, over) << "the race's results with the human's line";
    // The circuit table of the cup so far, the human's line on it, and only
    // after the results.
    int human = -1;
    const int table = First(run, results, [&](const Bmp& b) { return CircuitTable(b, &human) && human >= 0; });
    ASSERT_GT(table, results) << "the circuit table with the human's line";
    EXPECT_GT(First(run, 0,
                    [](const Bmp& b) {
                        int h;
                        return CircuitTable(b, &h);
                    }),
              results)
        << "no circuit table before the first results";
    // B on the circuit table: the results again, then the table again.
    const int back = First(run, table, [](const Bmp& b) {
        int h;
        return ResultsTable(b, &h);
    });
    EXPECT_GT(back, table) << "B: the results again";
    const int again = First(run, back, [&](const Bmp& b) { return CircuitTable(b, &human); });
    EXPECT_GT(again, back) << "A: the circuit table again";
    // The cup goes on to its second race: its own course intro, then the race.
    const int next = First(run, again, [](const Bmp& b) { return CourseIntro(b, kSecondTrack); });
    EXPECT_GT(next, again) << "the second race's course intro";
    EXPECT_GT(First(run, next, Hud), next) << "the second race starts";
}
}  // namespace
