// An arena battle against computer drivers on the demo cart, played from
// power-on to its last car on the program's test build gmor_demo_players
// (the game's clock one frame a game frame). A single race under the
// second cup (open on a pak with the first cup won) offers that cup's
// arena, the demo's battle: the player and the computer cars of its field.
// The player's car is the hunter of the test build (GMOR_HUNT: the gas held,
// the wheel turned at the nearest car in play) with the cheat switches of
// no damage and full armour (GMOR_CHEATS), so that it is the one left: the
// computer cars are wrecked one by one, by the hunter and by one another,
// each wreck taking its marker off the HUD's map, the hard hits throw
// pieces off the cars, and the zones a car keeps taking its hits on break
// before the wreck, damaging their parts (the front and rear ones fly off as
// panels; the test build logs each break); steam vents puff on the
// infield. The battle is decided with the last computer car:
// the winner's banner, the first place, the arena's results of the whole
// field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/whole_game_kit.h"
#include "tools/mkcart/cart_results.h"
#include "tools/mkcart/demo.h"
#include "tools/mkcart/frontend.h"
#include "tools/mkcart/scene.h"

namespace {
constexpr const char* kIni = kQuietStart;

// One broken zone from the test build's log (tests/kit/parts_log.cpp): the
// parts damaged (a bit per part) and the car's flying panels before and after.
struct Break {
    int type, zone;
    unsigned before, after;
    int panelsBefore, panelsAfter;
    std::string line;
};
std::vector<Break> Breaks(const std::string& log) {
    std::vector<Break> out;
    for (size_t at = log.find("parts: car type "); at != std::string::npos; at = log.find("parts: car type ", at + 1)) {
        Break b{};
        if (sscanf(log.c_str() + at, "parts: car type %d zone %d damaged %x -> %x panels %d -> %d", &b.type, &b.zone,
                   &b.before, &b.after, &b.panelsBefore, &b.panelsAfter) != 6)
            continue;
        b.line = log.substr(at, log.find('\n', at) - at);
        out.push_back(b);
    }
    return out;
}
// The parts each zone's break damages (bits 0-11): always, and when the
// zone beside it has broken before (the front or rear part at a corner).
constexpr unsigned P(std::initializer_list<int> parts) {
    unsigned m = 0;
    for (int p : parts) m |= 1u << p;
    return m;
}
constexpr unsigned kZoneParts[10] = {P({2, 3, 0}), P({2, 6}), P({8}), P({10, 4}), P({3, 7}), P({9}), P({11, 5}),
                                     P({4, 5, 1}), 0, 0};
struct Corner {
    int zone;  // the zone beside it, -1: none
    unsigned part;
};
constexpr Corner kZoneCorner[10] = {{-1, 0}, {4, P({0})}, {-1, 0}, {6, P({1})}, {1, P({0})},
                                    {-1, 0}, {3, P({1})}, {-1, 0}, {-1, 0}, {-1, 0}};
// The ambient puff's pixels: its colour within 12 a channel (a fresh puff
// is near opaque; no body, sky or floor of the arena comes so near it).
int PuffPixels(const Bmp& b) {
    const u32 c = CartParticleData{}.stripA[2];
    const int r = int(c >> 24), g = int(c >> 16 & 0xFF), bl = int(c >> 8 & 0xFF);
    return CountWhere(b, 0, 320, 0, 240, [&](const Px& p) {
        return std::abs(p.r - r) <= 12 && std::abs(p.g - g) <= 12 && std::abs(p.b - bl) <= 12;
    });
}
constexpr int kComputerCars = kCartDemoArenaField - 1;
// The battle of the demo's field is decided some 155 s after the green
// light (frame 850; the last computer car wrecked by frame 10150 in the runs
// measured: the demo's damage divisor of 60 makes a hit cost a third of the
// reference's); the results and the title follow within 10 s.
constexpr int kLast = 12000;

// Start on the title, the main menu's cursor down to the single race, A;
// the cup menu's cursor down to the second cup, A; the track menu's right
// twice to the cup's arena (after its two circuits), A; A on car 0 and on
// the course intro; then A every 90 frames for the race-over screen and
// the results (the hunter holds the gas through the battle).
std::string Presses() {
    std::string s;
    for (int f = 100; f <= 160; f += 30) s += PressAt(f, 0, "start") + PressAt(f, 6, "none");
    auto tap = [&](int f, const char* what) { s += PressAt(f, 0, what) + PressAt(f, 2, "none"); };
    tap(260, "dpad_down");
    tap(320, "a");
    tap(400, "dpad_down");
    tap(460, "a");
    tap(540, "dpad_right");
    tap(600, "dpad_right");
    tap(680, "a");
    for (int f = 760; f < kLast; f += 90) s += PressAt(f, 0, "a") + PressAt(f, 4, "none");
    return s;
}

TEST(WholeGameArena, TheBattleToItsLastCarWithItsWrecksAndFlyingParts) {
    std::string pak = FreshPak(GMOR_DEMO_PLAYERS);
    ASSERT_TRUE(PutInPakNote(&pak, kCartNoteGameCode, kNoteUnlockedCupAt, std::string("\0\0\0\1", 4)));
    Played run;
    PlayProgramOnPak(&run, pak, GMOR_DEMO_PLAYERS, {"GMOR_HUNT=1", "GMOR_CHEATS=1,3"}, kIni, Presses(), kLast);
    ASSERT_EQ(run.rc, 0) << run.log;
    ExpectNoFaultInTheLog(run.log);
    ExpectTheTrackCameThroughTheArchive(run, kCartDemoArena);
    ASSERT_EQ(run.shots.size(), size_t((kLast - 1) / kStep)) << run.log;

    const int cup = First(run, 0, [](const Bmp& b) { return CupItem(b, 1, kCartItemLit); });
    const int tracks = First(run, cup, TrackMenu);
    ASSERT_GE(cup, 0) << "the second cup lit for a single race";
    ASSERT_GT(tracks, cup);
    const int intro = First(run, tracks, [](const Bmp& b) { return CourseIntro(b, kCartDemoArena); });
    ASSERT_GT(intro, tracks) << "the arena's course intro";
    const int race = First(run, intro, Hud);
    ASSERT_GT(race, intro);
    const int over = First(run, race, [](const Bmp& b) { return WinnerOver(b) || RaceOver(b); });
    ASSERT_GT(over, race) << "the battle decided by frame " << kLast;

    // The field on the map at the start, every computer car's marker gone by
    // the end, the player's still there.
    int most = 0, lastHud = -1;
    for (int i = race; i < over; i++)
        if (Hud(run.shots[size_t(i)])) {
            if (i < race + 4) most = std::max(most, ComputerMarkers(run.shots[size_t(i)]));
            lastHud = i;
        }
    EXPECT_EQ(most, kComputerCars) << "the computer cars' markers at the start";
    ASSERT_GT(lastHud, race);
    double x, y;
    EXPECT_EQ(ComputerMarkers(run.shots[size_t(lastHud)]), 0) << "no computer car left in shot " << lastHud;
    EXPECT_TRUE(Marker(run.shots[size_t(lastHud)], 0, &x, &y)) << "the player's marker";
    // The wrecks one by one: between the start and the end, shots with
    // each count of computer cars in between (a count may be missed when
    // two cars wreck within a shot, not most of them).
    std::vector<bool> seen(size_t(kComputerCars) + 1, false);
    for (int i = race; i <= lastHud; i++)
        if (Hud(run.shots[size_t(i)])) seen[size_t(std::min(ComputerMarkers(run.shots[size_t(i)]), kComputerCars))] = true;
    int counts = 0;
    for (bool s : seen) counts += s;
    EXPECT_GE(counts, kComputerCars - 1) << "the field thinned out car by car";

    // Flying parts: pieces in the debris colour in the battle's view, none
    // on the grid before the first hit.
    EXPECT_EQ(DebrisPixels(run.shots[size_t(race)]), 0) << "no piece before the green light";
    int pieces = 0;
    for (int i = race; i < over; i++) pieces = std::max(pieces, DebrisPixels(run.shots[size_t(i)]));
    EXPECT_GE(pieces, 8) << "the pieces of a hard hit";

    // The infield's steam vents: their fresh puffs, near opaque in the
    // ambient puff's colour, in the battle's view now and then (the camera
    // faces the infield as the hunter crosses it).
    int puffShots = 0;
    for (int i = race; i < over; i++) puffShots += PuffPixels(run.shots[size_t(i)]) >= 20;
    EXPECT_GE(puffShots, 3) << "the vents' puffs in view";

    // Broken zones: the computer cars' zones hold out for less than their
    // health, so zones break before the wrecks. Each break damages its
    // zone's own parts; a front or rear part newly damaged flies off as a
    // panel.
    const std::vector<Break> breaks = Breaks(run.log);
    ASSERT_FALSE(breaks.empty()) << "no zone broke";
    int flown = 0;
    std::set<int> zones;
    // What the breaks so far did to each car, by its type: its broken zones
    // and the parts they damaged (nothing else damages a part).
    struct Damage {
        std::set<int> zones;
        unsigned parts = 0;
    };
    std::map<int, Damage> cars;
    for (const Break& b : breaks) {
        zones.insert(b.zone);
        ASSERT_GE(b.zone, 0) << b.line;
        ASSERT_LT(b.zone, 10) << b.line;
        Damage& own = cars[b.type];
        // A car of the type anew: the title's attract race after the battle.
        if (b.before == 0 && own.parts != 0) own = Damage{};
        EXPECT_EQ(b.before, own.parts) << "parts damaged by its breaks only: " << b.line;
        EXPECT_EQ(own.zones.count(b.zone), 0u) << "a zone breaks once: " << b.line;
        const Corner& c = kZoneCorner[b.zone];
        const unsigned parts = kZoneParts[b.zone] | (c.zone >= 0 && own.zones.count(c.zone) ? c.part : 0u);
        EXPECT_EQ(b.after, b.before | parts) << b.line;
        own.zones.insert(b.zone);
        own.parts = b.after;
        const int newEnds = int(((b.after & ~b.before) & 1u) != 0) + int(((b.after & ~b.before) & 2u) != 0);
        EXPECT_LE(b.panelsAfter - b.panelsBefore, newEnds) << b.line;
        if (newEnds) flown += b.panelsAfter - b.panelsBefore;
    }
    EXPECT_GE(zones.size(), 2u) << "zones broken: " << breaks.size();
    EXPECT_GE(flown, 1) << "a front or rear part flown off";

    // The player left: the winner's banner with the first place, then the
    // arena's results of the whole field (six lines), the player's among them.
    EXPECT_GE(First(run, over, [](const Bmp& b) { return WinnerOver(b) && PlaceShown(b, 0); }), over)
        << "the winner's banner and the first place";
    int human = -1;
    const int results = First(run, over, [&](const Bmp& b) {
        return TableLines(b, kCartArenaResultsColour, &human) == kCartDemoArenaField;
    });
    ASSERT_GT(results, over) << "the arena's results";
    EXPECT_GE(human, 0) << "the player's line";
    EXPECT_GT(First(run, results, Title), results) << "the title after the results";
}
}  // namespace
