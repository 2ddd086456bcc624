// The race HUD: the layout pair per scene and game, the bounded texts, the
// time formatting, the timers and their blinks, the start pictures, the
// health bar and the damage flashes, the rolling score and the track map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/frontend/hud.h"
#include "game/frontend/save.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/modes.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/src/shadow.h"
#include "src/mem/mem.h"
#include "src/res.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/race/race_kit.h"
#include "tools/mkcart/cart_hud.h"
#include "tools/mkcart/frontend.h"

namespace {
// Calls the HUD's routines on the game stack with planted constants, cars and clock times, then
// compares the text buffers, state globals and draw list they leave. Hud builds an empty race and
// sets both clocks together; HudHealth adds a primed health bar, HudMap a map with easy numbers,
// and HudCart the synthetic cart's own layouts. The HUD keeps its state from frame to frame in
// globals, so the order of calls and clock steps within a test matters. An element made by bg or
// text is only findable; it is drawn once Ui_AddElement puts it on the list.
constexpr u64 kSec = 1000000000ull;

// Reads at most n characters, so a buffer that lost its terminator gives a wrong text and not a
// read past its end.
std::string Text(const char* s, size_t n) { return std::string(s, strnlen(s, n)); }

class Hud : public UiFixture {
protected:
    Race* race = nullptr;

    void SetUp() override {
        UiFixture::SetUp();
        // Gives the empty race scene that RaceAddCar fills; carsInPlay and arena are set on it
        // directly.
        race = RaceSceneReset();
        PlantBE64(GameAddr::kSplitNsPerSecond, kSec);
        // A fraction of 1,000,000 ns makes thousandths, which is what the three-digit fields of
        // the time formats take.
        PlantBE64(GameAddr::kSplitNsPerFraction, 1000000ull);  // thousandths
        PlantBEString(kFmtSeconds, "%2d");
        PlantBEString(kFmtTeamNarrow, "%1d");
        PlantBEString(kFmtTeamMid, "%3d");
        PlantBEString(kFmtTeamWide, "%d");
        PlantBEString(kFmtScore, "%d");
        // The fields pad with blanks and the fraction has three digits. The expected texts have
        // zeros and two digits, so the formatter has to change the blanks and cut the last digit.
        PlantBEString(kFmtTime8, "%1d:%2d:%3d");
        PlantBEString(kFmtTime9, "%2d:%2d:%3d");
        Port_Wr8(&gGameRoot.humanCount, 1);
        // A slot without a car is a case the HUD must handle, so a car pointer left from another
        // test may not stay behind.
        for (s32 p = 0; p < 4; p++) gPlayerSlots[p].car = nullptr;
        setNow(10 * kSec);
    }
    // Writes the same time to the sub-clock and the scene clock, so a test need not know which of
    // the two a routine reads.
    static void setNow(u64 ns) {
        Port_Wr64(&gGame->subClocks[1].total, ns);
        Port_Wr64(&gGame->sceneClock.total, ns);
    }
    static void inMode(s16 m) { Port_Wr16(&gGame->mode, u16(m)); }
    // Adds a car driven by the given pad and records its id in the race set-up, so that both
    // sources agree.
    Car* human(s32 pad, s32 id = 3) {
        Car* c = RaceAddCar(race, id, pad);
        gRaceSetupCars[pad] = id;
        return c;
    }
    // Takes the next free record of the UI's table and clears it. The element has an id to be
    // found by but is not on the draw list yet.
    UiBgElem* bg(s32 id, s32 x = 0, s32 y = 0, s32 w = 8, s32 h = 8) {
        UiBgElem* b = &ui()->bgs[ui()->bgCount++];
        memset(b, 0, sizeof *b);
        b->head.id = id;
        b->head.kind = kUiKindBg;
        b->x = x, b->y = y, b->width = w, b->height = h;
        b->scaleX = b->scaleY = 1.0f;
        return b;
    }
    // Like bg, for texts. The order of calls sets the index, and some tests use that to reach a
    // record directly.
    UiText* text(s32 id, s16 x = 0, s16 y = 0) {
        UiText* t = &ui()->texts[ui()->textCount++];
        memset(t, 0, sizeof *t);
        t->head.id = id;
        t->head.kind = kUiKindText;
        t->x = x, t->y = y;
        return t;
    }
    // The ids from the head of the draw list to its tail. Tests compare whole lists, so a wrong
    // order or a doubled element shows up.
    std::vector<s32> order() {
        std::vector<s32> ids;
        for (UiNode* n = ui()->drawList; n; n = n->next) ids.push_back(n->elem->id);
        return ids;
    }
    bool listed(s32 id) {
        for (s32 v : order())
            if (v == id) return true;
        return false;
    }
    template <typename F>
    void game(F f) {
        RunOnGameStack(f);
    }
    // A zeroed record in the game heap (game pointers are 32-bit).
    template <typename T>
    T* gameNew() {
        // The allocation has to run on the game stack and come from the game heap, as game
        // pointers cannot hold a host address above 32 bits.
        void* p = nullptr;
        game([&] { p = Mem_Alloc(sizeof(T)); });
        memset(p, 0, sizeof(T));
        return static_cast<T*>(p);
    }
};

// ---- layouts

TEST_F(Hud, EachSceneAndGameLoadsItsPlantedLayoutPair) {
    // Each word holds 1000 plus its own index, so a loaded id tells which entry it came from. 40
    // words reach the last entry used, the type 3 one for four players and sub-type 3.
    for (u32 i = 0; i < 40; i++) PlantBE32(GameAddr::kHudLayoutIds + 4 * i, 1000 + i);
    // Turns the address of a table word into the value planted there: 0x8007F224 is 60 bytes in,
    // word 15, so 1015.
    auto id = [](u32 addr) { return s32(1000 + (addr - 0x8007F1E8u) / 4); };
    // For type 3 the offset grows by 16 bytes a player and 4 a sub-type: three players with
    // sub-type 1 give 48 + 4 = 52, and four with sub-type 3 give 64 + 12 = 76.
    struct Case {
        s16 kind, mode;
        s32 type, track, players, sub;
        s32 a, b;  // -1: the pair is left as it was
    } cases[] = {
        {kSceneStartup, 2, 0, 0, 1, 0, id(0x8007F224), id(0x8007F220)},
        {kSceneMenus, 17, 0, 0, 1, 0, id(0x8007F214), id(0x8007F210)},
        {kSceneRace, 25, 1, 6, 1, 0, id(0x8007F21C), id(0x8007F218)},
        {kSceneRace, 28, 0, 3, 1, 0, id(0x8007F208), id(0x8007F200)},
        {kSceneRace, 28, 0, 4, 1, 0, id(0x8007F20C), id(0x8007F204)},
        {kSceneRace, 28, 1, 3, 1, 0, id(0x8007F1F0), id(0x8007F1E8)},
        {kSceneRace, 28, 1, 4, 1, 0, id(0x8007F1F4), id(0x8007F1EC)},
        {kSceneRace, 28, 2, 7, 1, 0, id(0x8007F1FC), id(0x8007F1F8)},
        {kSceneRace, 28, 3, 0, 2, 0, id(0x8007F238 + 32), id(0x8007F208 + 32)},
        {kSceneRace, 28, 3, 0, 4, 3, id(0x8007F238 + 76), id(0x8007F208 + 76)},
        {kSceneRace, 28, 3, 0, 3, 1, id(0x8007F238 + 52), id(0x8007F208 + 52)},
        {kSceneRace, 28, 3, 0, 1, 0, -1, -1},  // one player: no type-3 entry
        {kSceneRace, 28, 3, 0, 5, 0, -1, -1},
        {kSceneRace, 28, 4, 0, 1, 0, -1, -1},
        {3, 28, 0, 0, 1, 0, -1, -1},
    };
    for (const Case& c : cases) {
        Port_Wr16(&gGame->kind, u16(c.kind));
        inMode(c.mode);
        gRaceSetupGameType = c.type, gRaceSetupTrack = c.track;
        gRaceSetupPlayers = c.players, gRaceSetupSubType = c.sub;
        // Starts at -1 so that a combination without an entry can be seen to leave the pair alone.
        s32 pair[2] = {-1, -1};
        game([&] { Hud_GetLayoutIds(pair); });
        EXPECT_EQ(pair[0], c.a) << c.kind << "/" << c.mode << " type " << c.type << " players " << c.players;
        EXPECT_EQ(pair[1], c.b) << c.kind << "/" << c.mode << " type " << c.type;
    }
}

TEST_F(Hud, ARaceStartResetsTheStateAndTheAttractRaceLeavesIt) {
    Port_Wr8(&gGameRoot.humanCount, 2);
    // Dirties the state of both players. Zone 9 is the last one, so a reset loop that stops short
    // would be noticed.
    for (s32 p = 0; p < 2; p++) {
        gHudHealthBars[p].initialised = 1;
        gHudScoreCounters[p].initialised = 1;
        gHudDamageFlashes[p][9].end = 5;
        gHudDamageFlashes[p][9].shown = 1;
    }
    gHudSeparatorText[1] = '/';
    // Mode 25 is the attract race: its start must leave all the planted marks in place.
    inMode(25);
    s32 pair[2];
    game([&] { Hud_InitForMode(ui(), pair); });
    EXPECT_EQ(gHudHealthBars[0].initialised, 1);
    EXPECT_EQ(gHudDamageFlashes[1][9].end, 5u);
    EXPECT_EQ(gHudSeparatorText[1], '/');
    // Mode 26 is the real race start and has to clear the same marks for both players.
    inMode(26);
    game([&] { Hud_InitForMode(ui(), pair); });
    for (s32 p = 0; p < 2; p++) {
        EXPECT_EQ(gHudHealthBars[p].initialised, 0);
        EXPECT_EQ(gHudScoreCounters[p].initialised, 0);
        EXPECT_EQ(gHudDamageFlashes[p][9].end, 0u);
        // -1 means that no overlay is up. 0 would not do, as it is the value of a light hit.
        EXPECT_EQ(gHudDamageFlashes[p][9].shown, -1);
    }
    EXPECT_EQ(gHudSeparatorText[1], 0);
    EXPECT_EQ(Text(gHudRaceTimeText, 9), "--:--:--");
    EXPECT_EQ(Text(gHudBombText, 3), "  ");
}

// ---- the bounded texts

TEST_F(Hud, TextsStayInsideTheirBuffers) {
    Car* a = human(0);
    Car* b = human(1, 4);
    Car* c = human(2, 5);
    Car* d = human(3, 6);
    (void)a, (void)c;
    Port_Wr8(&gGameRoot.humanCount, 4);
    // Covers the run of HUD texts and the first 16 bytes after it, so a write past the last text
    // is caught too.
    char before[0x8007F84C - 0x8007F714 + 16];
    auto snapshot = [&] { memcpy(before, reinterpret_cast<void*>(uintptr_t(0x8007F714u)), sizeof before); };
    // True if a byte outside lo to hi, with hi not included, differs from the snapshot. It catches
    // writes both before and after the text.
    auto changedOutside = [&](u32 lo, u32 hi) {
        const u8* now = reinterpret_cast<const u8*>(uintptr_t(0x8007F714u));
        for (u32 i = 0; i < sizeof before; i++) {
            u32 addr = 0x8007F714u + i;
            if ((addr < lo || addr >= hi) && now[i] != u8(before[i])) return true;
        }
        return false;
    };
    // Speed 5,000 and NaN.
    PlantBEFloat(GameAddr::kHudSpeedCentreX4 + 4, 100.0f);
    text(600);
    struct SpeedCase {
        f32 v;
        const char* shown;
    } speeds[] = {{5000.0f, "999"}, {NAN, "0"}, {10.0f, "22"}};
    // 5,000 is held at 999, the most that fits three digits and a terminator, and NaN must not
    // reach the number conversion. 10 shows as 22, so the figure is scaled from the velocity.
    for (const SpeedCase& s : speeds) {
        // The velocity is the same in the current and the previous state, so the result does not
        // depend on how the two are combined.
        b->rb.body.state.vel = {s.v, 0, 0};
        b->rb.body.prev.vel = {s.v, 0, 0};
        snapshot();
        UiElement* e = reinterpret_cast<UiElement*>(&ui()->texts[0]);
        game([&] { Hud_DrawSpeed(e, 1); });
        EXPECT_EQ(Text(gHudSpeedText[1], 4), s.shown) << s.v;
        // Player 2's speed text is these four bytes; nothing around them may move.
        EXPECT_FALSE(changedOutside(0x8007F780u, 0x8007F784u)) << s.v;
    }
    // Player 4's best lap.
    d->bestTime = (599 * 60 + 59) * kSec + 999000000ull;
    snapshot();
    game([&] { Hud_FormatLapTime(nullptr, 3); });
    // Each lap text has nine bytes, so the fourth starts 27 bytes in and ends at 0x8007F770.
    EXPECT_FALSE(changedOutside(0x8007F74Cu + 27, 0x8007F770u));
    EXPECT_EQ(strnlen(gHudBestLapText[3], 9), 8u);
    // Team scores of a million: the next bytes are the UI text table.
    TeamRecord& t0 = *gameNew<TeamRecord>();
    TeamRecord& t1 = *gameNew<TeamRecord>();
    // A million has seven digits and the text has six bytes: five digits and the terminator are
    // kept, so 10000 is shown.
    t0.score = 1000000, t1.score = 1000000;
    gTeamRecord[1] = &t0, gTeamRecord[0] = &t1;
    u8 table[8];
    memcpy(table, kUiTextTable, 8);
    game([&] { Hud_FormatTeamScores(nullptr, 0); });
    EXPECT_EQ(memcmp(table, kUiTextTable, 8), 0);
    EXPECT_EQ(Text(gHudTeamScoreText[0], 6), "10000");
    // A score of 123,456 in a five-byte text.
    Car* car = gPlayerSlots[0].car;
    car->score = 123456;
    // An uninitialised counter shows the score at once. Otherwise the text would roll up to it
    // over many frames.
    gHudScoreCounters[0].initialised = 0;
    char neighbour[5];
    // Player 2's score text lies right after player 1's, so it would take the overflow of a number
    // too long.
    memcpy(neighbour, gHudScoreText[1], 5);
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    EXPECT_EQ(Text(gHudScoreText[0], 5), "1234");
    EXPECT_EQ(memcmp(neighbour, gHudScoreText[1], 5), 0);
    // The records belong to this test, but the pointers are global and would outlive it.
    gTeamRecord[0] = gTeamRecord[1] = nullptr;
}

TEST_F(Hud, TeamScoreFormatsFollowTheFirstTeamsSize) {
    TeamRecord& t0 = *gameNew<TeamRecord>();
    TeamRecord& t1 = *gameNew<TeamRecord>();
    // The records are crossed: entry 1 feeds the first text and entry 0 the second.
    gTeamRecord[1] = &t0, gTeamRecord[0] = &t1;
    // A letter in each format shows in the text which of the three was chosen.
    PlantBEString(kFmtTeamNarrow, "n%d");
    PlantBEString(kFmtTeamMid, "m%d");
    PlantBEString(kFmtTeamWide, "w%d");
    struct Case {
        s32 a, b;
        const char *ta, *tb;
    } cases[] = {{1000, 5, "w1000", "n5"}, {50, 12, "m50", "m12"}, {9, 10, "n9", "m10"}, {10, 9, "m10", "n9"},
                 {999, 1000, "m999", "m1000"}, {1000, 10, "w1000", "w10"}};
    // A score below 10 takes the narrow format. A larger second score follows the first team's
    // size: 10 is wide beside 1000, but 1000 is mid beside 999.
    for (const Case& c : cases) {
        t0.score = c.a, t1.score = c.b;
        game([&] { Hud_FormatTeamScores(nullptr, 0); });
        EXPECT_EQ(Text(gHudTeamScoreText[0], 6), c.ta) << c.a << "/" << c.b;
        EXPECT_EQ(Text(gHudTeamScoreText[1], 6), c.tb) << c.a << "/" << c.b;
    }
    gTeamRecord[0] = gTeamRecord[1] = nullptr;
}

TEST_F(Hud, CarsLeftNeverGoesBelowZeroAndAPlayerWithoutACarIsLeftAlone) {
    human(0);
    struct Case {
        s32 inPlay;
        const char* shown;
    } cases[] = {{1, " 0"}, {0, " 0"}, {2, " 1"}, {12, "11"}};
    // The number shown is the cars in play less the player's own, so 12 gives 11. With no car in
    // play it stays at 0 and does not go to -1.
    for (const Case& c : cases) {
        race->carsInPlay = c.inPlay;
        game([&] { Hud_FormatCarsLeft(nullptr, 0); });
        EXPECT_EQ(Text(gHudCarsLeftText[0], 5), c.shown) << c.inPlay;
    }
    strcpy(gHudCarsLeftText[1], "x");
    // Player 1 has no car, and 4 and -1 are not slots at all. All three must return 0 without a
    // write, which the planted x would show.
    for (s8 p : {s8(1), s8(4), s8(-1)}) {
        u8 r = 9;
        game([&] { r = Hud_FormatCarsLeft(nullptr, p); });
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(Text(gHudCarsLeftText[1], 5), "x");
}

// ---- time formatting

TEST_F(Hud, TimeFormatPadsMinutesSecondsAndFraction) {
    // The fraction is in thousandths and loses its last digit: 250 shows as 25, 99 as 09 and 5 as
    // 00. It is cut, not rounded, since 567 gives 56.
    struct Case {
        u8 m, s;
        s32 f;
        s32 len;
        const char* shown;
    } cases[] = {
        {9, 5, 250, 9, "09:05:25"}, {9, 5, 250, 8, "9:05:25"}, {12, 34, 567, 9, "12:34:56"},
        {0, 0, 50, 9, "00:00:05"},  {0, 0, 5, 9, "00:00:00"},  {0, 0, 0, 8, "0:00:00"},
        {3, 10, 99, 8, "3:10:09"},  {3, 10, 100, 8, "3:10:10"}, {0, 9, 10, 9, "00:09:01"},
    };
    for (const Case& c : cases) {
        TimeSplit t{0, c.m, c.s, 0, c.f};
        char buf[12];
        // Filled with x so that the first byte after the given length shows if it was written.
        memset(buf, 'x', sizeof buf);
        game([&] { Time_Format(t, buf, c.len); });
        EXPECT_EQ(Text(buf, 12), c.shown) << int(c.m) << ":" << int(c.s) << "." << c.f << " len " << c.len;
        // The length includes the terminator: 9 allows eight characters and 8 allows seven, with
        // one digit for the minutes.
        EXPECT_EQ(buf[c.len], 'x') << "wrote past len";
    }
}

// ---- timers

TEST_F(Hud, TheTimeLimitCountsDownFromFiveMinutes) {
    human(0);
    struct Case {
        s16 mode;
        u64 now;
        const char* shown;
    } cases[] = {{27, 100 * kSec, "5:00"}, {28, 0, "5:00"},         {28, 61 * kSec, "3:59"},
                 {28, 299 * kSec, "0:01"}, {28, 300 * kSec, "0:00"}, {28, 400 * kSec, "0:00"}};
    // The limit is 300 seconds: at 61 it shows 239 left, 3:59, and from 300 on it stays at 0:00.
    // In mode 27 the clock does not count yet, so 100 seconds still show 5:00.
    for (const Case& c : cases) {
        inMode(c.mode);
        setNow(c.now);
        game([&] { Hud_FormatTimeLimit(nullptr, 0); });
        // The time limit is written to entry 9 of the save slot texts, a buffer it shares with
        // that table.
        EXPECT_EQ(Text(gSaveSlotText[9], 50), c.shown) << c.mode << " at " << c.now / kSec;
    }
    inMode(31);
    // In mode 31 the text must not be touched, so the planted p has to survive.
    strcpy(gSaveSlotText[9], "p");
    game([&] { Hud_FormatTimeLimit(nullptr, 0); });
    EXPECT_EQ(Text(gSaveSlotText[9], 50), "p");
}

TEST_F(Hud, TheRaceTimeAddsTheLapsAndLeavesForTheTitleAfterThreeHours) {
    Car* car = human(0);
    gRaceSetupTrack = 4;
    gLapsPerTrack[4] = 3;
    car->lapsDone = 1;
    car->laps[0] = 61 * kSec;
    // raceTime is the clock time at which the current lap began: the finished lap of 61 s plus 75
    // - 70 = 5 s gives 01:06.
    car->raceTime = 70 * kSec;
    setNow(75 * kSec);
    Port_Wr16(&gRequestedScene, u16(-1));
    game([&] { Hud_UpdateRaceTime(nullptr, 0); });
    EXPECT_EQ(Text(gHudRaceTimeText, 9), "01:06:00");
    // With the track's three laps done the total is 61 + 60 + 60 = 181 s. The 5 s on the running
    // clock are no longer added.
    car->lapsDone = 3;
    car->laps[1] = car->laps[2] = 60 * kSec;
    game([&] { Hud_UpdateRaceTime(nullptr, 0); });
    EXPECT_EQ(Text(gHudRaceTimeText, 9), "03:01:00");
    EXPECT_EQ(Port_Rds16(&gRequestedScene), -1);
    // 11,279 s stays; 11,280 s goes back to the title.
    car->lapsDone = 0;
    // 11,280 s are 3 hours and 8 minutes. Both sides of the limit are tried, so the last second
    // that stays is fixed as well.
    for (u64 secs : {11279ull, 11280ull}) {
        car->raceTime = 0;
        setNow(secs * kSec);
        // Starts at 7 so that leaving for the title shows as a reset to 0, and staying as no
        // change.
        gPlayerSlots[0].input.cursor = 7;
        game([&] { Hud_UpdateRaceTime(nullptr, 0); });
        bool left = secs == 11280;
        EXPECT_EQ(Port_Rds16(&gRequestedScene), left ? kSceneRace : -1) << secs;
        EXPECT_EQ(Port_Rds16(&gNextMode), left ? 25 : Port_Rds16(&gNextMode)) << secs;
        EXPECT_EQ(gPlayerSlots[0].input.cursor, left ? 0 : 7) << secs;
    }
}

TEST_F(Hud, TheLapListScrollsAndFreezesAtTheFinish) {
    Car* car = human(0);
    gRaceSetupTrack = 5;
    gLapsPerTrack[5] = 5;
    // Each row takes two 8-byte entries of the text table, the time and then its label. An entry
    // is the element id followed by the game address of the text to fill.
    for (s32 r = 0; r < 3; r++) {
        text(700 + r);
        text(710 + r);
        PlantBE32(GameAddr::kUiTextTable + 8 * u32(2 * r), u32(700 + r));
        PlantBE32(GameAddr::kUiTextTable + 8 * u32(2 * r) + 4, GamePtr<char>::toAddr(gHudLapText[0][r]));
        PlantBE32(GameAddr::kUiTextTable + 8 * u32(2 * r + 1), u32(710 + r));
        PlantBE32(GameAddr::kUiTextTable + 8 * u32(2 * r + 1) + 4, GamePtr<char>::toAddr(gHudLapLabel[0][r]));
    }
    bg(170), bg(171);
    text(999);
    // Six row texts were made first, so the text with id 999 is at index 6. It is the element
    // whose callback runs the list.
    UiElement* e = reinterpret_cast<UiElement*>(&ui()->texts[6]);
    // Any value but 0 will do: the finish is seen by the callback being cleared.
    e->callback = 1;
    car->bestTime = 12345;  // a value the list never shows
    // One frame of the list with a given number of laps done at a given time; raceTime is set
    // beforehand when a new lap has begun.
    auto step = [&](s32 laps, u64 now) {
        car->lapsDone = laps;
        setNow(now);
        game([&] { Hud_UpdateLapTimes(e, 0); });
    };
    car->raceTime = 10 * kSec;
    // Before the first crossing the count is -1. The running lap is still the first row, 15 - 10 =
    // 5 s, with the other rows empty.
    step(-1, 15 * kSec);
    EXPECT_EQ(Text(gHudLapText[0][0], 9), "00:05:00");
    EXPECT_EQ(Text(gHudLapLabel[0][0], 3), "1.");
    EXPECT_EQ(Text(gHudLapText[0][1], 9), "");
    car->laps[0] = 61 * kSec, car->laps[1] = 62 * kSec;
    // The race began at 10 s and the two laps took 61 and 62 s, so the third began at 133 s and
    // has run for 7 s at 140 s.
    car->raceTime = 133 * kSec;
    step(2, 140 * kSec);
    EXPECT_EQ(Text(gHudLapText[0][0], 9), "01:01:00");
    EXPECT_EQ(Text(gHudLapText[0][1], 9), "01:02:00");
    EXPECT_EQ(Text(gHudLapText[0][2], 9), "00:07:00");
    auto count = [&](s32 id) {
        s32 n = 0;
        for (s32 v : order()) n += v == id;
        return n;
    };
    // The row backgrounds must be on the draw list once, however many frames have asked for them.
    EXPECT_EQ(count(170), 1);
    EXPECT_EQ(count(171), 1);
    car->laps[2] = 63 * kSec;
    car->raceTime = 196 * kSec;
    step(3, 200 * kSec);
    // Past two laps the rows show laps c - 3 to c - 1: the three done.
    EXPECT_EQ(Text(gHudLapLabel[0][0], 3), "1.");
    EXPECT_EQ(Text(gHudLapLabel[0][2], 3), "3.");
    EXPECT_EQ(Text(gHudLapText[0][2], 9), "01:03:00");
    EXPECT_NE(e->callback, 0u);
    // With four laps done the rows move down by one and show laps 2 to 4.
    step(4, 260 * kSec);
    EXPECT_EQ(Text(gHudLapLabel[0][0], 3), "2.");
    EXPECT_EQ(Text(gHudLapLabel[0][2], 3), "4.");
    // The finish of five: laps 3, 4 and 5, and the list freezes.
    step(5, 300 * kSec);
    EXPECT_EQ(Text(gHudLapLabel[0][0], 3), "3.");
    EXPECT_EQ(Text(gHudLapLabel[0][2], 3), "5.");
    EXPECT_EQ(e->callback, 0u);
    EXPECT_EQ(count(170), 1);
    EXPECT_EQ(count(171), 1);
    for (s32 r = 0; r < 3; r++) EXPECT_EQ(std::string(gHudLapText[0][r]).find("00:00:01"), std::string::npos);
}

TEST_F(Hud, BestLapShowsDashesUntilSet) {
    Car* car = human(1, 4);
    game([&] { Hud_FormatLapTime(nullptr, 1); });
    // A best time of 0 means no lap yet and shows dashes, seven characters where a time has eight.
    EXPECT_EQ(Text(gHudBestLapText[1], 9), "-:--:--");
    car->bestTime = 65 * kSec + 500000000ull;
    game([&] { Hud_FormatLapTime(nullptr, 1); });
    EXPECT_EQ(Text(gHudBestLapText[1], 9), "01:05:50");
}

TEST_F(Hud, TheRacerBlinkKeepsItsRateHoweverOftenItRuns) {
    Car* car = human(0);
    PlantBEDouble(GameAddr::kHudGateCapTest, 1e15);
    PlantBEDouble(GameAddr::kHudGateCap, 1e12);
    // Blinking starts under 5 seconds to the cutoff, so a cutoff 3 seconds ahead blinks from the
    // first frame.
    PlantBEDouble(GameAddr::kHudRacerBlinkLimit, 5e9);
    text(512);
    Hud_ResetBlinkClock();
    // The same second is run with frames of 1 ms and of 16.7 ms. A blink counted in frames would
    // change about 17 times as often in the first.
    for (u64 step : {1000000ull, 16700000ull}) {
        gHudBlinkFlags[0] = 0;
        // The second pass starts at 100 s again, earlier than where the first ended, so the time
        // of the last change has to be forgotten.
        Hud_ResetBlinkClock();
        u64 start = 100 * kSec;
        car->cutoffTime = start + 3 * kSec;
        s32 changes = 0;
        u64 lastChange = 0;
        u64 closest = ~0ull;
        u8 was = 0;
        for (u64 t = start; t < start + kSec; t += step) {
            setNow(t);
            game([&] { Hud_UpdateRacerTimers(nullptr, 0); });
            if (gHudBlinkFlags[0] != was) {
                // The first change has no earlier one to measure from, so the gap counts only from
                // the second.
                if (changes && t - lastChange < closest) closest = t - lastChange;
                changes++;
                lastChange = t;
                was = gHudBlinkFlags[0];
            }
        }
        // A change every thirtieth of a second gives 30 a second at most. Changes fall on frames,
        // and 16.7 ms frames make each gap two frames or 33.4 ms, so 29 is accepted too.
        EXPECT_GE(changes, 29) << step;
        EXPECT_LE(changes, 30) << step;
        EXPECT_GE(closest, 33333332ull) << step;
    }
    // The last frame is just under one second in, so a little over 2 of the 3 seconds remain and
    // are cut to 02.
    EXPECT_EQ(Text(gHudRacerTimerText[0], 3), "02");
    // Past the gate the timer reads 0 and the blink is off.
    setNow(car->cutoffTime + 1);
    game([&] { Hud_UpdateRacerTimers(nullptr, 0); });
    EXPECT_EQ(Text(gHudRacerTimerText[0], 3), "00");
    EXPECT_EQ(gHudBlinkFlags[0], 0);
}

TEST_F(Hud, TheFuseBlinksOnlyInTheHumanHoldersView) {
    Car* a = human(0);
    Car* b = human(1, 4);
    PlantBEDouble(GameAddr::kHudFuseSecondsPerNs, 1e-9);
    BombData& bomb = *gameNew<BombData>();
    gBombData = &bomb;
    UiText* t = text(800);
    Ui_AddElement(ui(), kUiKindText, 800);
    (void)t;
    bomb.holder = a;
    // The fuse is the clock time of the blast, not a length: at 95 s there are 5 s left.
    bomb.fuse = 100 * kSec;
    struct Case {
        u64 now;
        s8 view;
        bool blinks;
        const char* shown;
    } cases[] = {{95 * kSec, 0, true, "05"},     {95 * kSec, 1, false, "05"}, {93 * kSec, 0, false, "07"},
                 {94 * kSec + 1, 0, true, "05"}, {99 * kSec + 5, 0, true, "00"}, {101 * kSec, 0, true, "00"}};
    // The seconds are cut, so at 94 s and 1 ns the 5.999 s left show as 05 and blink, while 07
    // does not. After the blast time the text stays at 00.
    for (const Case& c : cases) {
        setNow(c.now);
        // The flag keeps its value between calls, so it is cleared to show what this one call
        // does.
        gHudBlinkFlags[0] = 0;
        game([&] { Hud_UpdateCountdown(reinterpret_cast<UiElement*>(&ui()->texts[0]), c.view); });
        EXPECT_EQ(gHudBlinkFlags[0] != 0, c.blinks) << c.now << " view " << int(c.view);
        EXPECT_EQ(Text(gHudBombText, 3), c.shown) << c.now;
    }
    // A computer holder never blinks.
    bomb.holder = b;
    b->computer = 1;
    setNow(95 * kSec);
    gHudBlinkFlags[0] = 0;
    game([&] { Hud_UpdateCountdown(reinterpret_cast<UiElement*>(&ui()->texts[0]), 1); });
    EXPECT_EQ(gHudBlinkFlags[0], 0);
    gBombData = nullptr;
}

TEST_F(Hud, TheStartPicturesStepWithTheirLines) {
    for (s32 id : {260, 263, 161, 162, 261, 264, 262, 265}) bg(id);
    // Four pictures are up at the start; the other four only exist and are put on the list by the
    // steps.
    for (s32 id : {260, 263, 262, 265}) Ui_AddElement(ui(), kUiKindBg, id);
    gCountdownStep = 1;
    gUiPauseTime = 0.0f;
    CallTrace_Clear();
    setNow(1 * kSec);
    u8 r = 9;
    // The first step takes 260 and 263 off and puts 161 and 162 at the end of the list.
    game([&] { r = Intro_StepMessages(nullptr, 0); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(order(), (std::vector<s32>{262, 265, 161, 162}));
    EXPECT_EQ(gCountdownStep, 2);
    // Half a second after a step is too early: the step number stays at 2. A full second is
    // enough.
    setNow(1 * kSec + 500000000ull);
    game([&] { Intro_StepMessages(nullptr, 0); });
    EXPECT_EQ(gCountdownStep, 2);
    setNow(2 * kSec);
    game([&] { Intro_StepMessages(nullptr, 0); });
    // The next pair takes the place of 161 and 162, while 262 and 265 stay up.
    EXPECT_EQ(order(), (std::vector<s32>{262, 265, 261, 264}));
    EXPECT_EQ(gCountdownStep, 3);
    setNow(5 * kSec);
    // Step 3 does not end by time, even three seconds later. The step number has to be set to 4
    // from outside before the last pictures change.
    game([&] { r = Intro_StepMessages(nullptr, 0); });
    EXPECT_EQ(gCountdownStep, 3);
    gCountdownStep = 4;
    game([&] { r = Intro_StepMessages(nullptr, 0); });
    // The last step returns 1, takes 262 and 265 down and leaves the step at 5.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(order(), (std::vector<s32>{261, 264}));
    EXPECT_EQ(gCountdownStep, 5);
    std::string trace = CallTrace_Text();
    // The two steps queue one message each, 245 before 246, and the waiting calls between them
    // queue nothing.
    EXPECT_NE(trace.find("Msg_Queue:245 Msg_Queue:246"), std::string::npos) << trace;
}

// ---- health bar and flashes

class HudHealth : public Hud {
protected:
    Car* car = nullptr;
    UiBgElem* bar = nullptr;
    void SetUp() override {
        Hud::SetUp();
        car = human(0);
        car->health = 1000;
        PlantBE64(GameAddr::kHudDrainUnit, 10000000ull);  // 10 ms a pixel
        // The bar is 100 pixels for 1,000 health, so a pixel is worth 10 health.
        bar = bg(40, 10, 20, 6, 100);
        bg(52, 5, 5), bg(54, 6, 6);
        Ui_AddElement(ui(), kUiKindBg, 52);
        Ui_AddElement(ui(), kUiKindBg, 40);
        // A value other than 0 marks the bar as an element with a callback, as a loaded layout
        // would.
        bar->head.callback = 1;
        run();  // initialises at full
    }
    // One frame of the bar for player 0; returns what the callback returned.
    u8 run() {
        u8 r = 0;
        game([&] { r = Hud_UpdateHealthBar(&bar->head, 0); });
        return r;
    }
};

TEST_F(HudHealth, FullToThirtyPercentDrainsAPixelPerUnitAndWarnsAtTheMark) {
    EXPECT_EQ(gHudHealthBars[0].lowMark, 31);
    car->health = 300;
    u64 t0 = 10 * kSec;
    s32 warnedAt = -1;
    for (s32 k = 0; k <= 80; k++) {
        // At 10 ms a pixel, step k should have drained k pixels, from 100 down to the 30 that 300
        // health stand for, and then hold.
        setNow(t0 + u64(k) * 10000000ull);
        run();
        EXPECT_EQ(gHudHealthBars[0].current, k <= 70 ? 100 - k : 30) << k;
        if (warnedAt < 0 && gHudBlinkStates[0].active) warnedAt = k;
    }
    EXPECT_EQ(warnedAt, 69);  // 31 pixels: the first height at the mark
    EXPECT_FALSE(listed(52));
    // The warning picture 54 takes the place of 52 at the front of the list, behind the bar.
    EXPECT_EQ(order().front(), 54);
    EXPECT_EQ(bar->height, 30);
    // The bar shrinks from the top: y goes from 20 to 90 as the height goes from 100 to 30, so its
    // lower edge stays at 120.
    EXPECT_EQ(bar->y, 90);
    // Once the warning has fired the mark is set to 255, which serves as its spent state.
    EXPECT_EQ(gHudHealthBars[0].lowMark, 255);
    // The warning fires once.
    setNow(t0 + 2 * kSec);
    run();
    s32 fronts = 0;
    for (s32 v : order()) fronts += v == 54;
    EXPECT_EQ(fronts, 1);
}

TEST_F(HudHealth, TheLowHealthBlinkQuickensAsHealthRunsOut) {
    PlantBEDouble(GameAddr::kHudBlinkNsPerSecond, 1e9);
    UiBgElem* d = bg(41, 100, 50);
    Ui_AddElement(ui(), kUiKindBg, 41);
    HudBlinkState& s = gHudBlinkStates[0];
    struct Case {
        s32 health;
        u64 period;
    } cases[] = {{21, 1000000000ull}, {20, 500000000ull}, {11, 500000000ull}, {10, 150000000ull}, {0, 150000000ull}};
    // Above 20 health the blink waits a second, from 20 down to 11 half a second, and from 10 down
    // 150 ms. Each limit is tried from both sides.
    for (const Case& c : cases) {
        car->health = c.health;
        // Sets the diagram as shown at its home place with a change due now, so that each case
        // starts from the same phase.
        s.active = 1, s.shown = 1, s.x = 100, s.y = 50, s.next = 20 * kSec;
        setNow(20 * kSec);
        game([&] { Hud_UpdateBlinkElements(&d->head, 0); });
        EXPECT_EQ(s.next, 20 * kSec + c.period) << c.health;
        // Hiding moves the diagram 300 pixels down from its home at 50; the next change puts it
        // back from the stored place.
        EXPECT_EQ(d->y, 350) << c.health;  // hidden below the screen
        setNow(s.next);
        game([&] { Hud_UpdateBlinkElements(&d->head, 0); });
        EXPECT_EQ(d->y, 50) << c.health;
    }
}

TEST_F(HudHealth, ThreePlayersGetThePlainBar) {
    Port_Wr8(&gGameRoot.humanCount, 3);
    // The bar was primed for one player, so it has to be initialised again under the count of
    // three.
    gHudHealthBars[0].initialised = 0;
    gHudBlinkStates[0] = HudBlinkState{};
    setNow(10 * kSec);
    run();
    car->health = 100;
    // 100 health is 10 pixels, 90 steps away; 199 steps leave ample time for a warning to appear
    // if there were one.
    for (s32 k = 1; k < 200; k++) {
        setNow(10 * kSec + u64(k) * 10000000ull);
        run();
    }
    EXPECT_EQ(gHudHealthBars[0].current, 10);
    EXPECT_TRUE(listed(52));
    EXPECT_FALSE(listed(54));
    EXPECT_EQ(gHudBlinkStates[0].active, 0);
}

TEST_F(HudHealth, ALiveCarKeepsOnePixelAndAZeroUnitDrainsAtOnce) {
    // A drain unit of 0 would be a division by zero in the pixel count; here it means the whole
    // way in one frame.
    PlantBE64(GameAddr::kHudDrainUnit, 0);
    car->health = 4;  // 0.4 pixel
    setNow(11 * kSec);
    run();
    // 0.4 pixel would be cut to an empty bar, so a car that still has health keeps one pixel.
    EXPECT_EQ(gHudHealthBars[0].current, 1);
    EXPECT_EQ(bar->height, 1);
    EXPECT_TRUE(listed(40));
    car->health = -5;
    setNow(12 * kSec);
    u8 r = run();
    // Health below 0 is written back as 0 to the car itself, and only then does the bar leave the
    // list.
    EXPECT_EQ(car->health, 0);
    EXPECT_EQ(gHudHealthBars[0].current, 0);
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(listed(40));
}

TEST_F(Hud, AZeroMaximumHealthDrainsToNothingWithoutATrap) {
    HudHealthBar& b = *gameNew<HudHealthBar>();
    // The share of health left would divide by the maximum, here 0. The target has to come out as
    // 0 without that division.
    b.fullHeight = 50, b.current = 50, b.maxHealth = 0, b.lastHealth = 0;
    s32 n = -1;
    game([&] { n = Hud_HealthBarStep(&b); });
    // No drain unit: the whole way at once; a dead car's bar empties.
    EXPECT_EQ(n, 50);
    EXPECT_EQ(b.target, 0);
    EXPECT_EQ(b.current, 0);
}

TEST_F(Hud, DamageReportsPickTheHeavierOverlayAndExtendTheFlash) {
    Car* car = human(0);
    Car* cpu = RaceAddCar(race, 9);
    // A hit is heavy only above this amount: the case of exactly 50 counts as light.
    PlantBE32(GameAddr::kHudHeavyHit, 50);
    auto flash = [](s32 z) -> HudDamageFlash& { return gHudDamageFlashes[0][z]; };
    // The flash ends one second after the latest report. Within one tick the heavier hit wins in
    // either order, but a light hit in a later tick replaces a heavy one.
    struct Case {
        const char* what;
        std::vector<std::pair<u64, s32>> reports;  // (tick ns, amount)
        s8 hit;
        u64 end;
    } cases[] = {
        {"light then heavy in a tick", {{kSec, 10}, {kSec, 80}}, 1, 2 * kSec},
        {"heavy then light in a tick", {{kSec, 80}, {kSec, 10}}, 1, 2 * kSec},
        {"heavy during light", {{kSec, 10}, {kSec + 300000000, 80}}, 1, 2 * kSec + 300000000},
        {"light later", {{kSec, 80}, {kSec + 300000000, 10}}, 0, 2 * kSec + 300000000},
        {"at the threshold", {{kSec, 50}}, 0, 2 * kSec},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or the hit of the case before would compete with the first
        // report.
        flash(3) = HudDamageFlash{};
        for (auto [now, amount] : c.reports) {
            setNow(now);
            game([&] { Hud_FlashDamageZone(ui(), car, amount, 3); });
        }
        EXPECT_EQ(flash(3).hit, c.hit) << c.what;
        EXPECT_EQ(flash(3).end, c.end) << c.what;
    }
    // Computer cars, three humans and zones outside 0-9 are ignored.
    flash(4) = HudDamageFlash{};
    game([&] { Hud_FlashDamageZone(ui(), cpu, 80, 4); });
    EXPECT_EQ(flash(4).end, 0u);
    Port_Wr8(&gGameRoot.humanCount, 3);
    game([&] { Hud_FlashDamageZone(ui(), car, 80, 4); });
    EXPECT_EQ(flash(4).end, 0u);
    Port_Wr8(&gGameRoot.humanCount, 1);
    // A player has ten zones, so zone 10 of player 1 would land on zone 0 of player 2. That record
    // is compared before and after.
    HudDamageFlash after = gHudDamageFlashes[1][0];
    game([&] { Hud_FlashDamageZone(ui(), car, 80, 10); });
    game([&] { Hud_FlashDamageZone(ui(), car, 80, -1); });
    EXPECT_EQ(memcmp(&after, &gHudDamageFlashes[1][0], sizeof after), 0);
}

TEST_F(Hud, TheDiagramShowsZoneOverlaysForASecondAndNeverZonesEightAndNine) {
    Car* car = human(0);
    car->health = 100;
    PlantBE32(GameAddr::kHudHeavyHit, 50);
    PlantBEDouble(GameAddr::kHudOverlayHideShift, 400.0);
    PlantBEDouble(GameAddr::kHudOverlayBlinkPeriod, 1e8);
    for (s32 z = 0; z < 10; z++) {
        // One table holds both sets: ten light overlays, here 300 to 309, then ten heavy ones, 320
        // to 329.
        PlantBE32(GameAddr::kHudZoneOverlays + 4 * u32(z), u32(300 + z));        // light
        PlantBE32(GameAddr::kHudZoneOverlays + 4 * u32(10 + z), u32(320 + z));   // heavy
        bg(300 + z, 50 + z, 60), bg(320 + z, 70 + z, 80);
    }
    UiBgElem* d = bg(41, 40, 40);
    Ui_AddElement(ui(), kUiKindBg, 41);
    d->head.callback = 1;
    // Starts every zone with no overlay up; zeros alone would read as a light overlay already
    // shown.
    for (s32 z = 0; z < 10; z++) gHudDamageFlashes[0][z] = HudDamageFlash{0, 0, 0, {}, 0, 0, -1, 2, {}};
    auto run = [&] { game([&] { Hud_UpdateBlinkElements(&d->head, 0); }); };
    setNow(kSec);
    game([&] {
        Hud_FlashDamageZone(ui(), car, 10, 2);
        // Zone 8 gets a heavy hit in the same tick, yet only the light overlay of zone 2 joins the
        // diagram on the list.
        Hud_FlashDamageZone(ui(), car, 80, 8);
    });
    setNow(kSec + 5000000);
    run();
    EXPECT_EQ(order(), (std::vector<s32>{41, 302}));
    // Heavy during the light flash: the overlay switches at once.
    game([&] { Hud_FlashDamageZone(ui(), car, 80, 2); });
    run();
    EXPECT_EQ(order(), (std::vector<s32>{41, 322}));
    // The heavy hit came 5 ms after the first, so its second ends here; at exactly that time the
    // overlay is already gone.
    setNow(kSec + 5000000 + kSec);
    run();
    EXPECT_EQ(order(), (std::vector<s32>{41}));
    EXPECT_EQ(gHudDamageFlashes[0][2].shown, 2);
    EXPECT_EQ(gHudDamageFlashes[0][8].end, kSec + kSec);  // recorded, never drawn
    // A wreck puts the diagram back and ends its callback.
    car->wrecked = 1;
    run();
    EXPECT_EQ(d->head.callback, 0u);
}

// ---- score

TEST_F(Hud, TheScoreRollsAndThePopupGathersGains) {
    Car* car = human(0);
    PlantBE64(GameAddr::kHudRollUnit, 1000000ull);  // a point a millisecond
    const f64 spans[5] = {3e9, 1e8, 5e8, 1e8, 5e8};
    for (s32 i = 0; i < 5; i++) PlantBEDouble(GameAddr::kHudScoreSpans + 8 * u32(i), spans[i]);
    PlantBE32(GameAddr::kHudPopTextIds, 900);
    PlantBE32(GameAddr::kHudPopBackIds, 901);
    text(900, 30, 31);
    bg(901, 40, 41);
    // The total on a circuit is the score and the checkpoint points, 7 + 3 = 10. The first frame
    // takes 7 and rolls one point on, giving 8.
    car->score = 7;
    car->counterB = 3;  // checkpoint points on a circuit
    race->arena = 0;
    setNow(kSec);
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    // The first frame shows the plain score, then the bonus rolls.
    EXPECT_EQ(gHudScoreCounters[0].shown, 8);
    car->counterB = 0;
    car->score = 250;
    // Clearing the counter starts the next part afresh, so 250 is shown at once and does not roll.
    gHudScoreCounters[0] = HudScoreCounter{};
    setNow(kSec);
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    EXPECT_EQ(Text(gHudScoreText[0], 5), "250");
    car->score = 500;
    setNow(2 * kSec);
    // The first frame of a new roll moves by one point, 250 to 251, whatever time has passed since
    // the last.
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    EXPECT_EQ(gHudScoreCounters[0].gain, 100);
    EXPECT_EQ(gHudScoreCounters[0].shown, 251);
    car->score = 510;
    setNow(2 * kSec + 100000000);
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    // The 10 new points join the gain while the pop-up is still up, so it reads 110 and not 10.
    EXPECT_EQ(gHudScoreCounters[0].gain, 110);
    EXPECT_EQ(Text(gHudGainText[0], 5), "110");
    // 100 ms at a point a millisecond: 251 + 100 = 351.
    EXPECT_EQ(gHudScoreCounters[0].shown, 351);
    // A falling total holds the shown score.
    setNow(3 * kSec);
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    EXPECT_EQ(gHudScoreCounters[0].shown, 510);
    // The total falls below what is shown; the display stays at 510 and does not roll back.
    car->score = 400;
    setNow(4 * kSec);
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    EXPECT_EQ(gHudScoreCounters[0].shown, 510);
    // The pop-up ends hidden.
    setNow(10 * kSec);
    game([&] { Hud_UpdateScoreCounter(nullptr, 0); });
    EXPECT_EQ(gHudScoreCounters[0].popActive, 0);
    // The last text made is 900, planted at x 30. At 350 it lies beyond a screen 320 wide.
    EXPECT_EQ(ui()->texts[ui()->textCount - 1].x, 350);
}

// ---- map

class HudMap : public Hud {
protected:
    void SetUp() override {
        Hud::SetUp();
        gRaceSetupTrack = 6;
        // Round numbers for hand checks: the world is 200 by 100 units with its corner at -100,
        // -50, drawn on 100 by 50 pixels, so a pixel is 2 units.
        HudMapRecord r{};
        r.spanX = 200, r.spanZ = 100, r.topZ = -50, r.shiftX = 100;
        r.width = 100, r.height = 50, r.offX = 1, r.offY = 2;
        // Reads the eight floats in a row from spanX on, so the fields of the record must stay
        // adjacent and in this order.
        const f32* f = &r.spanX;
        for (s32 i = 0; i < 8; i++) PlantBEFloat(GameAddr::kHudMapRecords + 72 * 6 + 8 + 4 * u32(i), f[i]);
        PlantBEFloat(GameAddr::kHudMirrorMarkerX + 4 * 6, -3.0f);
        map = bg(kHudMapElement, 200, 100, 100, 50);
        Ui_AddElement(ui(), kUiKindBg, kHudMapElement);
    }
    UiBgElem* map = nullptr;
    // Makes a sprite, links it to the car as its map marker and puts it on the draw list.
    SpriteEnt* marker(Car* car, s32 id) {
        SpriteEnt* s = &ui()->sprites[ui()->spriteCount++];
        memset(s, 0, sizeof *s);
        s->head.id = id;
        s->head.kind = kUiKindSprite;
        car->mapMarker = s;
        Ui_AddElement(ui(), kUiKindSprite, id);
        return s;
    }
    static void at(Car* car, f32 x, f32 z) { car->rb.body.state.pos = {x, 0, z}; }
};

TEST_F(HudMap, MarkersProjectOntoTheMapAndClampToItsEdges) {
    Car* car = human(0);
    SpriteEnt* s = marker(car, 513);
    struct Case {
        u8 mirror;
        f32 x, z, mx, my;
    } cases[] = {
        {0, 0, 0, 251, 127},      // centre
        {0, -100, -50, 201, 102},  // top left corner
        {0, -500, 0, 200, 127},   // off the map on the left
        {0, 0, 900, 251, 150},    // off the bottom
        {1, -100, -50, 297, 102},  // mirrored: the left edge drawn on the right
        {1, 0, 0, 247, 127},
    };
    // Points off the map are held at the picture's edges, 200 and 150. Mirrored, x is measured
    // from the right edge with its own offset of -3, so the left corner gives 300 - 3 = 297.
    for (const Case& c : cases) {
        gRaceSetupMirror = c.mirror;
        at(car, c.x, c.z);
        game([&] { MapMarker_Update(&s->head, 0); });
        EXPECT_FLOAT_EQ(s->x, c.mx) << int(c.mirror) << " " << c.x << "," << c.z;
        EXPECT_FLOAT_EQ(s->y, c.my) << int(c.mirror) << " " << c.x << "," << c.z;
    }
    gRaceSetupMirror = 0;
    // A span of 0 puts the marker on the low edge.
    PlantBEFloat(GameAddr::kHudMapRecords + 72 * 6 + 8, 0.0f);
    PlantBEFloat(GameAddr::kHudMapRecords + 72 * 6 + 12, 0.0f);
    at(car, 0, 0);
    game([&] { MapMarker_Update(&s->head, 0); });
    EXPECT_TRUE(s->x >= 200 && s->x <= 300) << s->x;
    EXPECT_TRUE(s->y >= 100 && s->y <= 150) << s->y;
}

TEST_F(HudMap, AWreckRemovesItsMarkerThatFrame) {
    Car* car = human(0);
    SpriteEnt* s = marker(car, 513);
    car->wrecked = 1;
    u8 r = 0;
    // The callback returns 1 once it has taken its own element off the list.
    game([&] { r = MapMarker_Update(&s->head, 0); });
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(listed(513));
}

TEST_F(HudMap, TwentyFourCarsGetMarkersAndTheExtrasReuseTheElevenPictures) {
    for (u32 j = 0; j < 4; j++) PlantBE32(GameAddr::kHudHumanMarkers + 4 * j, 400 + j);
    // There are eleven computer pictures, but 23 computer cars are added below.
    for (u32 k = 0; k < 11; k++) PlantBE32(GameAddr::kHudComputerMarkers + 4 * k, 420 + k);
    std::vector<CartUiElem> recs;
    for (s32 id = 400; id < 404; id++) recs.push_back({id, 1, 5000, 5999, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0});
    for (s32 id = 420; id < 431; id++) recs.push_back({id, 1, 5000, 5999, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    std::vector<CartUiResource> res = {{kHudMarkerRes, Cart_UiElemFile(recs)},
                                       {5999, Cart_UiTexRecord({1, 5000, 8, 8, 0, 2})},
                                       {5000, Cart_UiSolidTexels(8, 8, 2, 0xFF0000FFu)}};
    UiPlantResources(res);
    human(0);
    for (s32 i = 1; i < 24; i++) RaceAddCar(race, 100 + i);
    game([&] { MapUi_Init(ui()); });
    std::vector<s32> ids;
    for (s32 i = 0; i < 24; i++) {
        // A car without a marker gives -1, so a missing one shows in the comparison and is not
        // read through.
        UiElement* e = static_cast<UiElement*>(race->cars[i]->mapMarker.get());
        ids.push_back(e ? e->id : -1);
    }
    EXPECT_EQ(ids[0], 400);
    for (s32 k = 0; k < 11; k++) EXPECT_EQ(ids[1 + k], 420 + k) << k;
    // The cars past the eleventh get ids of their own, 512 + k or 523 to 534, so that each marker
    // can still be found by its id.
    for (s32 k = 11; k < 23; k++) EXPECT_EQ(ids[1 + k], 512 + k) << k;
}

}  // namespace

// ---- the synthetic cart's HUD

namespace {

// Uses the layouts, tables and pictures of the synthetic cart in place of planted numbers, with
// one human and five computer cars on track 6.
class HudCart : public Hud {
protected:
    void SetUp() override {
        Hud::SetUp();
        ASSERT_EQ(Cart_PutHud(TestCartImage()), 0);
        // Copies the cart's HUD data over the constants the base fixture planted, so it has to
        // come after the base SetUp.
        PlantFromCart(0x8007EED0u, 0x8007F84Cu - 0x8007EED0u);
        PlantFromCart(0x800B8184u, 0x800B8348u - 0x800B8184u);
        PlantFromCart(0x800AC000u, 0x40);
        // The race's text rows and the pause's items are in the front end's
        // styles: its style table and font records with the HUD's own.
        for (const CartPlacement& p : Cart_FrontEndData())
            if (p.addr == GameAddr::kUiFontStyles) PlantBEBytes(p.addr, p.bytes.data(), u32(p.bytes.size()));
        std::vector<CartUiResource> res = Cart_HudResources();
        CartFrontEnd small;
        small.picWidth = small.picHeight = 8;
        for (CartUiResource& r : Cart_FrontEndResources(small)) res.push_back(std::move(r));
        UiPlantResources(res);
        Port_Wr16(&gGame->kind, u16(kSceneRace));
        // Mode 26 is the race start, the one that initialises the HUD when the mode is started.
        inMode(26);
        gRaceSetupGameType = 1;
        gRaceSetupTrack = 6;
        gLapsPerTrack[6] = 3;
        gRaceSetupMirror = 0;
        Car* h = human(0, 7);
        h->health = 500;
        for (s32 i = 0; i < 5; i++) RaceAddCar(race, 10 + i);
    }
    void TearDown() override {
        // The mirror flag is global, and a mirrored track left on would flip the map of later
        // tests.
        gRaceSetupMirror = 0;
        Hud::TearDown();
    }
    void start() { game([&] { Ui_StartMode(ui()); }); }
};

TEST_F(HudCart, ARaceStartMakesTheLayoutsTheMapAndAMarkerPerCar) {
    start();
    // The markers: the human's, then the five computer cars' from the
    // computer markers' first id on.
    const s32 human = kCartHudMarkerId, computer = kCartHudMarkerId + 4;
    for (s32 id : {600, 511, s32(kCartHudLapText), 512, s32(kCartHudBar), s32(kCartHudDiagram), 52, 14, human, computer,
                   computer + 4}) {
        EXPECT_TRUE(listed(id)) << id;
    }
    // Five computer cars use the first five ids, up to computer + 4, so the sixth must not be
    // there.
    EXPECT_FALSE(listed(computer + 5));
    EXPECT_FALSE(listed(54));
    // The layouts name the callbacks.
    UiElement* bar = Ui_FindElement(ui(), kUiKindBg, kCartHudBar);
    ASSERT_NE(bar, nullptr);
    // The layout names the callback by its address in the game, not by a host function pointer.
    EXPECT_EQ(bar->callback, GameAddr::Hud_UpdateHealthBar);
    // Each car points at its own marker.
    for (s32 i = 0; i < race->carCount; i++) {
        UiElement* m = static_cast<UiElement*>(race->cars[i]->mapMarker.get());
        ASSERT_NE(m, nullptr) << i;
        EXPECT_EQ(m->id, i == 0 ? human : computer + i - 1);
    }
    // One frame of callbacks: the marker of a car at the origin sits at the
    // map's centre, the texts are filled.
    setNow(3 * kSec);
    inMode(28);
    // Runs the callbacks of the listed elements once; until then the markers and texts still hold
    // what the layout gave them.
    game([&] { Ui_UpdateElements(ui()); });
    SpriteEnt* m = reinterpret_cast<SpriteEnt*>(race->cars[0]->mapMarker.get());
    EXPECT_FLOAT_EQ(m->x, f32(kCartHudMapX + kCartHudMapW / 2));
    EXPECT_FLOAT_EQ(m->y, f32(kCartHudMapY + kCartHudMapH / 2));
    EXPECT_EQ(gHudSeparatorText[1], '/');
    EXPECT_EQ(gHudHealthBars[0].initialised, 1);
    EXPECT_EQ(gHudHealthBars[0].fullHeight, kCartHudBarH);
}

// The map's UI file is loaded into the 1,856 bytes before the archive's
// header: a file of 1,856 bytes fits, one more byte and it is refused whole,
// with one line, and the map is not made.
TEST_F(HudCart, TheMapsFileLoadsUpTo1856BytesAndNoMore) {
    std::vector<CartUiResource> res = Cart_HudResources();
    CartBytes* map = nullptr;
    for (CartUiResource& r : res)
        if (r.id == kHudMapRes) map = &r.bytes;
    ASSERT_NE(map, nullptr);
    // The real file has to fit the room, so that the resizing below only adds bytes and never cuts
    // the layout.
    ASSERT_LE(map->size(), 1856u);
    const CartBytes own = *map;
    for (u32 size : {1856u, 1857u}) {
        SCOPED_TRACE(size);
        *map = own;
        map->resize(size, 0);
        UiPlantResources(res);
        // The first pass leaves the map on the draw list. Without clearing it, the refused file of
        // the second pass would seem to have been loaded.
        game([&] { Ui_ClearDrawList(ui()); });
        const u32 after = GameAddr::gHudMapScratch + 1856;
        // A mark on the first byte after the room; one byte too many would overwrite it.
        Port_Wr8(reinterpret_cast<void*>(uintptr_t(after)), 0x5A);
        LogCapture log;
        start();
        const bool fits = size <= 1856;
        EXPECT_EQ(listed(kHudMapElement), fits);
        EXPECT_EQ(CountOf(log.text(), "hud: UI file 70301 of 1857 bytes does not fit its 1856-byte room; not loaded"),
                  fits ? 0u : 1u);
        EXPECT_EQ(Port_Rd8(reinterpret_cast<void*>(uintptr_t(after))), 0x5A) << "the byte after the room";
    }
}

TEST_F(HudCart, AMirroredTrackMirrorsTheMapPicture) {
    // Set before the start, because the picture is flipped when the map is made.
    gRaceSetupMirror = 1;
    start();
    UiBgElem* map = reinterpret_cast<UiBgElem*>(Ui_FindElement(ui(), kUiKindBg, 14));
    ASSERT_NE(map, nullptr);
    const u8* px = map->tex->image;
    // The first and last rows show that the whole picture is flipped; a texel has two bytes, so a
    // row is twice the width.
    for (s32 r : {0, kCartHudMapH - 1}) {
        const u8* row = px + 2 * kCartHudMapW * r;
        for (s32 i : {0, 17, kCartHudMapW - 1}) {
            // Column i has to hold the colour of column width - 1 - i, so column 0 shows what was
            // at the right edge.
            CartBytes w = Cart_UiSolidTexels(1, 1, 2, Cart_HudMapColour(kCartHudMapW - 1 - i));
            u16 got = Port_Rd16(row + 2 * i);
            // The cart's texel bytes are high byte first, so they are joined that way before being
            // compared with the value read.
            EXPECT_EQ(got, u16(w[0] << 8 | w[1])) << r << "," << i;
        }
    }
}

}  // namespace
