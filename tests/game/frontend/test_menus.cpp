// The set-up menus driven as players drive them: scripts of button presses
// from the main menu on, the race set-up they leave, the screens they reach,
// and the presses the menus refuse without a click.
#include <sstream>

#include "game/core/gfxtask.h"
#include "game/core/startup.h"
#include "game/frontend/menus.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/save.h"
#include "game/frontend/title.h"
#include "game/race/race_setup.h"
#include "game/vehicle/lifecycle.h"
#include "game/vehicle/physics.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/log_capture.h"

namespace {

struct SetupWords {
    s32 players, type, sub, cup, track;
};

class Menus : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        Set(0, 0, 0, 0, 5);
        Port_Wr32(&gRaceSetupCars[0], 5);
        Unlocked(0);
    }
    static void Set(s32 type, s32 sub, s32 cup, s32 track, s32 players) {
        Port_Wr32(&gRaceSetupGameType, u32(type));
        Port_Wr32(&gRaceSetupSubType, u32(sub));
        Port_Wr32(&gRaceSetupCup, u32(cup));
        Port_Wr32(&gRaceSetupTrack, u32(track));
        Port_Wr32(&gRaceSetupPlayers, u32(players));
    }
    static void Unlocked(s32 cup) { Port_Wr32(&gSaveBlock.unlockedCup, u32(cup)); }
    static SetupWords Words() {
        return {s32(Port_Rd32(&gRaceSetupPlayers)), s32(Port_Rd32(&gRaceSetupGameType)),
                s32(Port_Rd32(&gRaceSetupSubType)), s32(Port_Rd32(&gRaceSetupCup)), s32(Port_Rd32(&gRaceSetupTrack))};
    }
    // A script: frames separated by blanks; each frame "A", "B", "U" (up),
    // "D" (down), "Z" or "R+A" (R held), for controller 1, or "2:A" for
    // another controller.
    void Play(const std::string& script) {
        std::istringstream in(script);
        std::string tok;
        while (in >> tok) {
            s32 pad = 0;
            if (tok.size() > 2 && tok[1] == ':') {
                pad = tok[0] - '1';
                tok = tok.substr(2);
            }
            u32 pressed = 0, held = 0;
            if (tok.rfind("R+", 0) == 0) {
                held = kBtnR;
                tok = tok.substr(2);
            }
            for (char c : tok)
                pressed |= c == 'A' ? kBtnA : c == 'B' ? kBtnB : c == 'U' ? kBtnDUp : c == 'D' ? kBtnDDown
                         : c == 'Z' ? kBtnZ : 0;
            std::vector<u32> p(4, 0), h(4, 0);
            p[size_t(pad)] = pressed;
            h[size_t(pad)] = held;
            Frame(p, h);
        }
        Frame({});  // the last choice's screen opens
    }
};

// Scripts from the main menu to the screen after the set-up menus.
TEST_F(Menus, ScriptsFillTheRaceSetupAndReachTheirScreen) {
    struct Case {
        const char* what;
        s32 unlocked, track;
        const char* script;
        s16 mode;
        SetupWords want;
        s32 cursor;
        const char* calls;
    };
    const Case cases[] = {
        {"cup 3 of 3 unlocked: the cup's first track, the car select", 2, 5, "A D D A", kModeCarSelect,
         {1, 0, 0, 2, 8}, 5, "Records_ClearNew Cup_Begin:2"},
        {"single race", 0, 5, "D A A", kModeTrackMenu, {1, 1, 0, 0, 5}, 0, "Records_ClearNew Cup_Begin:0"},
        {"time trial from an arena: the first circuit", 1, 2, "D D A", kModeTrackMenu, {1, 2, 0, 1, 4}, 0,
         "Records_ClearNew Cup_Begin:1"},
        {"time trial on a circuit keeps it", 1, 7, "D D A", kModeTrackMenu, {1, 2, 0, 1, 7}, 3,
         "Records_ClearNew Cup_Begin:1"},
        {"2 players, circuit race", 3, 0, "U A A D D D A", kModeTrackMenu, {2, 3, 3, 3, 4}, 0,
         "Records_ClearNew Cup_Begin:3"},
        {"3 players: kinds wrap over arena battle and bomb tag", 0, 9, "U A D A D D D A", kModeTrackMenu,
         {3, 3, 1, 0, 0}, 0, "Records_ClearNew Cup_Begin:0"},
        {"4 players, team game on an arena", 0, 2, "U A D D A U A", kModeTrackMenu, {4, 3, 2, 0, 2}, 2,
         "Records_ClearNew Cup_Begin:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(0, 0, 0, c.track, 4);
        Unlocked(c.unlocked);
        // The menus scene starts with every cursor on the game type.
        for (PlayerSlot& s : gPlayerSlots) Port_Wr32(&s.input.cursor, 0);
        Open(kModeMainMenu);
        CallTrace_Clear();
        Play(c.script);
        EXPECT_EQ(Port_Rds16(&gGame->mode), c.mode);
        SetupWords w = Words();
        EXPECT_EQ(w.players, c.want.players);
        EXPECT_EQ(w.type, c.want.type);
        EXPECT_EQ(w.sub, c.want.sub);
        EXPECT_EQ(w.cup, c.want.cup);
        EXPECT_EQ(w.track, c.want.track);
        EXPECT_EQ(Cursor(), c.cursor);
        std::string calls;
        for (const char* name : {"Records_ClearNew", "Cup_Begin:"}) {
            size_t at = Trace().find(name);
            if (at == std::string::npos) continue;
            size_t end = Trace().find(' ', at);
            if (!calls.empty()) calls += " ";
            calls += Trace().substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
        EXPECT_EQ(calls, c.calls) << Trace();
    }
}

TEST_F(Menus, TheToughCarsOfACupLieInTheirThreeBands) {
    Open(kModeMainMenu);
    for (s32 i = 0; i < 40; i++) {
        Open(kModeMainMenu);
        Play("A");
        ASSERT_EQ(Port_Rds16(&gGame->mode), kModeCupMenu);
        s32 a = s32(Port_Rd32(&gToughCarIndex[0])), b = s32(Port_Rd32(&gToughCarIndex[1])),
            c = s32(Port_Rd32(&gToughCarIndex[2]));
        EXPECT_TRUE(a >= 1 && a <= 2) << a;
        EXPECT_TRUE(b >= 4 && b <= 6) << b;
        EXPECT_TRUE(c >= 8 && c <= 10) << c;
    }
}

// Refusals: nothing changes and no click sounds.
TEST_F(Menus, RefusedPressesChangeNothingAndMakeNoSound) {
    struct Case {
        const char* what;
        s16 mode;
        s32 cursor;
        s32 unplug;  // controller index taken out, -1 none
        const char* script;
        s32 players;
    };
    const Case cases[] = {
        {"player 2 on the cup item", kModeMainMenu, 0, -1, "2:A", 4},
        {"player 2 on single race", kModeMainMenu, 1, -1, "2:A", 4},
        {"player 2 on time trial", kModeMainMenu, 2, -1, "2:A", 4},
        {"R held: the cheat entry", kModeMainMenu, 0, -1, "R+A", 4},
        {"multiplayer with controller 2 out", kModeMainMenu, 3, 1, "A", 4},
        {"4 players with 3 controllers", kModePlayerCountMenu, 2, 3, "A", 4},
        {"3 players, player 4 confirms", kModePlayerCountMenu, 1, -1, "4:A", 4},
        {"2 players, player 3 confirms", kModePlayerCountMenu, 0, -1, "3:A", 4},
        {"one cup: the stick does nothing", kModeCupMenu, 0, -1, "D", 1},
        {"a locked cup under the cursor", kModeCupMenu, 2, -1, "A", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(0, 0, 0, 5, 4);
        Port_Wr32(&gRaceSetupGameType, u32(c.mode == kModeMainMenu ? c.cursor : 0));
        for (s32 i = 0; i < 4; i++) Port_Wr32(&gControllers[i].type, i == c.unplug ? 0 : 1);
        Open(c.mode);
        for (PlayerSlot& s : gPlayerSlots) Port_Wr32(&s.input.cursor, u32(c.cursor));
        if (c.mode == kModeCupMenu) Port_Wr32(&gRaceSetupPlayers, 1);
        CallTrace_Clear();
        Play(c.script);
        EXPECT_EQ(Port_Rds16(&gGame->mode), c.mode);
        EXPECT_EQ(Cursor(), c.cursor);
        EXPECT_EQ(s32(Port_Rd32(&gRaceSetupPlayers)), c.mode == kModeCupMenu ? 1 : c.players);
        EXPECT_FALSE(Clicked()) << Trace();
        for (s32 i = 0; i < 4; i++) Port_Wr32(&gControllers[i].type, 1);
    }
}

// A cup starts on its first race's track. A first race whose track word is
// not 0-11 would stop the race start: the cup is refused with one line, the
// set-up kept, no click.
TEST_F(Menus, ACupWhoseFirstRaceNamesNoTrackIsNotStarted) {
    struct Case {
        s32 word;
        bool starts;
    };
    const u32 firstRace = Port_Rd32(&gCupEntries[0]);
    for (Case c : {Case{-1, false}, Case{0, true}, Case{11, true}, Case{12, false}}) {
        SCOPED_TRACE(c.word);
        Set(0, 0, 0, 5, 1);
        Port_Wr32(At(firstRace), u32(c.word));
        Open(kModeCupMenu);
        for (PlayerSlot& p : gPlayerSlots) Port_Wr32(&p.input.cursor, 0);
        CallTrace_Clear();
        LogCapture log;
        Play("A");
        EXPECT_EQ(Port_Rds16(&gGame->mode), c.starts ? kModeCarSelect : kModeCupMenu);
        EXPECT_EQ(Words().track, c.starts ? c.word : 5);
        EXPECT_EQ(Trace().find("Cup_Begin:") != std::string::npos, c.starts) << Trace();
        EXPECT_EQ(Clicked(), c.starts);
        char line[80];
        snprintf(line, sizeof line, "menus: race 0 of cup 0 names track %d, not 0-11", c.word);
        EXPECT_EQ(CountOf(log.text(), line), c.starts ? 0u : 1u) << log.text();
    }
}

TEST_F(Menus, ChoosingThreePlayersDropsTheTeamGameAndTheCircuitRace) {
    for (s32 sub : {2, 3}) {
        SCOPED_TRACE(sub);
        Set(3, sub, 0, 0, 4);
        Open(kModePlayerCountMenu);
        Play("D A");
        EXPECT_EQ(Port_Rds16(&gGame->mode), kModeGameKindMenu);
        EXPECT_EQ(Port_Rd32(&gRaceSetupSubType), 0u);
        EXPECT_EQ(Port_Rd32(&gRaceSetupPlayers), 3u);
        // The kinds a trio may not play stand locked; the arena battle is lit.
        EXPECT_TRUE(IsShown(kGameKindItems[2].locked) && IsShown(kGameKindItems[3].locked));
        EXPECT_TRUE(IsShown(kGameKindItems[0].lit));
        EXPECT_TRUE(IsShown(kPlayerCountItems[1].lit));
    }
}

// The cup menu shows every unlocked cup as an item and the others locked;
// the player-count menu shows what each count allows as it moves.
TEST_F(Menus, PicturesFollowTheUnlockedCupsAndThePlayerCount) {
    for (s32 unlocked = 0; unlocked < 4; unlocked++) {
        SCOPED_TRACE(unlocked);
        Unlocked(unlocked);
        Port_Wr32(&gRaceSetupCup, 0);
        Open(kModeCupMenu);
        EXPECT_EQ(s32(Port_Rd32(&gMenuItemCount)), unlocked + 1);
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(IsShown(kCupMenuItems[i].locked), i > unlocked) << i;
            EXPECT_EQ(IsShown(kCupMenuItems[i].normal) || IsShown(kCupMenuItems[i].lit), i <= unlocked) << i;
        }
        EXPECT_TRUE(IsShown(kCupMenuItems[0].lit));
    }
    // A cup beyond 0-3 in the save counts as cup 0.
    Unlocked(7);
    Open(kModeCupMenu);
    EXPECT_EQ(Port_Rd32(&gMenuItemCount), 1u);
    Port_Wr8(&gCheatCups, 1);
    Open(kModeCupMenu);
    EXPECT_EQ(Port_Rd32(&gMenuItemCount), 4u);
    Port_Wr8(&gCheatCups, 0);

    Set(3, 0, 0, 0, 4);
    Open(kModePlayerCountMenu);
    struct Step {
        const char* press;
        bool teamLocked, circuitLocked;
    };
    const Step steps[] = {{"D", true, true}, {"D", false, true}, {"D", false, false}, {"U", false, true}};
    for (const Step& s : steps) {
        Play(s.press);
        SCOPED_TRACE(Cursor());
        EXPECT_EQ(IsShown(kGameKindItems[2].locked), s.teamLocked);
        EXPECT_EQ(IsShown(kGameKindItems[2].normal), !s.teamLocked);
        EXPECT_EQ(IsShown(kGameKindItems[3].locked), s.circuitLocked);
        EXPECT_EQ(IsShown(kGameKindItems[3].normal), !s.circuitLocked);
    }
}

TEST_F(Menus, ZOnTheMainMenuOpensTheSoundOptionsWithItsSound) {
    Open(kModeMainMenu);
    EXPECT_EQ(Port_Rd32(&gRaceSetupPlayers), 4u);
    CallTrace_Clear();
    Play("2:Z");
    EXPECT_EQ(Port_Rds16(&gGame->mode), kModeOptions);
    EXPECT_NE(Trace().find("Sound_PlayAt:7"), std::string::npos) << Trace();
}

// The moves that take their item table as an argument: on from the item
// the screen opened on, round the screen's items (4 on the main menu, 3 on
// the player count menu) and back again, wrapping at both ends, the lit
// picture following the cursor and every other item normal, the gate set;
// a cursor outside the items starts again at the first.
TEST_F(Menus, TheTableMovesStepTheScreensItemsAndWrap) {
    struct Case {
        s16 mode;
        const MenuItemIds* items;
        s32 count;
    } cases[] = {{kModeMainMenu, kMainMenuItems, 4}, {kModePlayerCountMenu, kPlayerCountItems, 3}};
    PlayerInput* in = &gPlayerSlots[0].input;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Set(0, 0, 0, 5, 4);
        Open(c.mode);
        ASSERT_EQ(s32(Port_Rd32(&gMenuItemCount)), c.count);
        s32 want = Cursor();
        ASSERT_TRUE(IsShown(c.items[want].lit));
        for (s32 step = 0; step < 2 * (c.count + 1); step++) {
            const bool next = step <= c.count;
            SCOPED_TRACE(testing::Message() << "from " << want << (next ? " on" : " back"));
            const u64 now = Rd64(&gGameRoot.gameTime.total);
            u8 rc = 0;
            RunOnGameStack([&] { rc = next ? Menu_CycleOption2(in, c.items) : Menu_HighlightPrev(in, c.items); });
            want = (want + (next ? 1 : c.count - 1)) % c.count;
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(Cursor(), want);
            EXPECT_GT(Rd64(&in->gate), now);
            for (s32 i = 0; i < c.count; i++) {
                EXPECT_EQ(IsShown(c.items[i].lit), i == want) << i;
                EXPECT_EQ(IsShown(c.items[i].normal), i != want) << i;
            }
        }
    }
    Port_Wr32(&in->cursor, 7);
    RunOnGameStack([&] { Menu_CycleOption2(in, kPlayerCountItems); });
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(Menus, BackLeadsToTheMenuBeforeWithItsChoiceHighlighted) {
    Set(3, 1, 0, 0, 3);
    Open(kModeGameKindMenu);
    EXPECT_TRUE(IsShown(kGameKindItems[1].lit));
    Play("B");
    EXPECT_EQ(Port_Rds16(&gGame->mode), kModePlayerCountMenu);
    // The count menu opens on two players whatever was chosen before.
    EXPECT_EQ(Cursor(), 0);
    EXPECT_TRUE(IsShown(kPlayerCountItems[0].lit));
    EXPECT_EQ(Port_Rd32(&gRaceSetupPlayers), 4u);
    Play("B");
    EXPECT_EQ(Port_Rds16(&gGame->mode), kModeMainMenu);
    EXPECT_EQ(Cursor(), 3);
    EXPECT_TRUE(IsShown(kMainMenuItems[3].lit));
    EXPECT_FALSE(IsShown(kMainMenuItems[3].normal));
}

}  // namespace
