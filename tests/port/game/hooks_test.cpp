// The PC hooks in the game's code over synthetic game, race, car and UI
// records: the developer start, the doubled field, the free camera, the
// pedals and the loaded block's routines.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <set>
#include <string>

#include "game/core/game.h"
#include "game/core/gfxtask.h"
#include "game/vehicle/physics.h"
#include "game/core/overlay.h"
#include "game/core/ui.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/save.h"
#include "game/frontend/tt_results.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "game/race/race.h"
#include "game/race/race_setup.h"
#include "game/vehicle/car.h"
#include "port/game/hooks.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/shadow.h"
#include "src/libc/gmor_math.h"
#include "src/libultra/gu.h"
#include "src/res.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/scripted_pak.h"
#include "tests/libc/cart_plant.h"
#include "tests/libc/math_tables.h"

namespace {

// Runs the PC hooks on records planted by hand in the game's memory and checks what they write,
// return, log and call. The fixture resets the settings, the call trace and two host-side tables.
// Each test then plants the race, cars, UI or stick it needs and calls the hook through
// RunOnGameStack. Values in game memory are written and read through the Port_ accessors, while
// the extra slots' tables are plain host arrays and are read directly. Many tests first plant a
// value that differs from the expected one, so that a hook that writes nothing cannot pass.
constexpr u32 kRace = 0x80300000, kCars = 0x80310000, kCarStride = 0x1000, kSlot = 0x80340000;

// A game address is used unchanged as a host pointer, widened from 32 bits without sign extension,
// so game memory has to be mapped at its own addresses.
void* At(u32 a) { return reinterpret_cast<void*>(uintptr_t(a)); }
u32 Rd(const void* p) { return Port_Rd32(p); }
s32 Rds(const void* p) { return s32(Port_Rd32(p)); }
// Records stand 0x1000 apart: car 23, the last one planted, starts at 0x80327000 and its stride
// ends at 0x80328000, below the player slot at kSlot.
Car* CarAt(s32 i) { return static_cast<Car*>(At(kCars + u32(i) * kCarStride)); }
Race* RaceRec() { return static_cast<Race*>(At(kRace)); }

class Hooks : public GameHeap {
protected:
    void SetUp() override {
        // The base set-up comes first, before anything is planted in game memory. gGame must then
        // point to sGameRecord, because Mode and PlantRace write into that record directly while
        // the game's code finds it through the pointer.
        GameHeap::SetUp();
        PlantMathTables();
        gPortConfig = PortConfig{};
        Port_Wr32(At(GameAddr::gGame), GameAddr::sGameRecord);
        CallTrace_Clear();
        memset(gFieldCarIds, 0, sizeof gFieldCarIds);
        memset(gFieldEngineSfx, 0, sizeof gFieldEngineSfx);
    }
    static void Mode(s16 m) { Port_Wr16(&sGameRecord.mode, u16(m)); }
    // A race of n cars standing at race slots 0 to n-1.
    static void PlantRace(s32 n) {
        Port_Wr32(&sGameRecord.race, kRace);
        // All 24 pointers are written, the unused ones as 0, so a small race planted after a
        // larger one in the same test keeps no cars of the old one.
        for (s32 i = 0; i < 24; i++) Port_Wr32(&RaceRec()->cars[i], i < n ? kCars + u32(i) * kCarStride : 0);
        Port_Wr32(&RaceRec()->carCount, u32(n));
    }
};

// ---- Developer start ----

struct BootCase {
    // One value of GMOR_BOOT and the set-up expected from it. A key with a value out of range
    // falls back to its own default and the other keys still count; players=5, for instance, gives
    // 1 player on the usual track 5.
    const char* env;
    s32 players, type, sub, cup, track, car;
    s16 nextMode;
    bool race;           // the race scene was requested
    const char* line;    // a log line that must be there
};

TEST_F(Hooks, DevBootWritesTheRaceSetUpAndRequestsItsStart) {
    // For type 3 the allowed tracks depend on sub: with sub 3, track 2 becomes 4 while 4 is kept,
    // and with sub 0, track 7 becomes 0 while 3 is kept. A menu mode from 1 to 46 replaces race
    // mode 26, and a bad one falls back to the race.
    const BootCase cases[] = {
        {"players=5", 1, 1, 0, 0, 5, 0, 26, true, "devboot: players=5 is not 1-4; using 1"},
        {"players=4,car=23", 4, 1, 0, 0, 5, 23, 26, true,
         "devboot: track 5 type 1 sub 0 cup 0 car 23 players 4"},
        {"car=24", 1, 1, 0, 0, 5, 0, 26, true, "devboot: car=24 is not 0-23; using 0"},
        {"type=3 sub=3 track=2", 1, 3, 3, 0, 4, 0, 26, true, "devboot: track 2 for multiplayer game 3"},
        {"type=3 sub=3 track=4", 1, 3, 3, 0, 4, 0, 26, true, "devboot: track 4 type 3 sub 3"},
        {"type=3 sub=0 track=7", 1, 3, 0, 0, 0, 0, 26, true, "devboot: track 7 for multiplayer game 0"},
        {"type=3 sub=0 track=3", 1, 3, 0, 0, 3, 0, 26, true, "devboot: track 3 type 3 sub 0"},
        {"type=0 track=11 cup=3", 1, 0, 0, 3, 11, 0, 26, true, "devboot: track 11 type 0 sub 0 cup 3"},
        {"track=12", 1, 1, 0, 0, 5, 0, 26, true, "devboot: track=12 is not 0-11; using 5"},
        {"type=-1", 1, 1, 0, 0, 5, 0, 26, true, "devboot: type=-1 is not 0-3; using 1"},
        // A key only counts at the start or after a blank or comma.
        {"xtrack=2,subtype=1", 1, 1, 0, 0, 5, 0, 26, true, "devboot: track 5 type 1 sub 0"},
        {"menu=19", 1, 1, 0, 0, 5, 0, 19, false, "devboot: menu mode 19"},
        {"menu=46", 1, 1, 0, 0, 5, 0, 46, false, "devboot: menu mode 46"},
        {"menu=47", 1, 1, 0, 0, 5, 0, 26, true, "devboot: menu=47 is not 0-46; using 0"},
        {"menu=999", 1, 1, 0, 0, 5, 0, 26, true, "devboot: menu=999 is not 0-46; using 0"},
    };
    for (const BootCase& c : cases) {
        SCOPED_TRACE(c.env);
        Port_Wr16(&gNextMode, 0);
        Port_Wr16(&gRequestedScene, 0);
        // The round, the first-start flag, the cursor and the cup index get leftovers of an
        // earlier session, so the zeros expected below can only come from the hook.
        Port_Wr32(&gRaceSetupRound, 2);
        Port_Wr8(&gRaceSetupFirstStart, 1);
        Port_Wr32(&gPlayerSlots[1].input.cursor, 7);
        CallTrace_Clear();
        Port_Wr32(&gCupRaceIndex, 7);
        setenv("GMOR_BOOT", c.env, 1);
        // The capture has to exist before the hook runs, and its text is taken before the checks
        // so that a failure can print the whole log.
        LogCapture log;
        RunOnGameStack([] { Port_DevBoot(); });
        std::string text = log.text();
        unsetenv("GMOR_BOOT");
        // The expected line may be only the beginning of what is logged, since CountOf looks for a
        // piece of text; exactly one match also rules out a message given twice.
        EXPECT_EQ(CountOf(text, c.line), 1u) << text;
        EXPECT_EQ(Rds(&gRaceSetupPlayers), c.players);
        EXPECT_EQ(Rds(&gRaceSetupGameType), c.type);
        EXPECT_EQ(Rds(&gRaceSetupSubType), c.sub);
        EXPECT_EQ(Rds(&gRaceSetupCup), c.cup);
        EXPECT_EQ(Rds(&gRaceSetupTrack), c.track);
        EXPECT_EQ(Rds(&gRaceSetupRound), 0);
        EXPECT_EQ(Rds(&gRaceSetupCars[0]), c.car);
        // The car key sets the first entry only: with car=23 entry 0 is 23 and entry 3 still holds
        // 3.
        EXPECT_EQ(Rds(&gRaceSetupCars[3]), 3);
        EXPECT_EQ(Port_Rd8(&gRaceSetupFirstStart), 0) << "the menus after the race keep its set-up";
        EXPECT_EQ(Rds(&gPlayerSlots[1].input.cursor), 0);  // the players' screen inputs reset
        EXPECT_EQ(s16(Port_Rd16(&gNextMode)), c.nextMode);
        EXPECT_EQ(Port_Rd8(&gNextModeEnter), 1);
        // A start into a menu leaves the scene at the 0 planted above; only a race start requests
        // scene 2.
        EXPECT_EQ(s16(Port_Rd16(&gRequestedScene)), c.race ? 2 : 0);
        EXPECT_EQ(Rds(&gCupRaceIndex), 0) << "the cup begins";
    }
}

TEST_F(Hooks, DevBootWithoutItsVariableChangesNothing) {
    unsetenv("GMOR_BOOT");
    // Track 9 is not the default 5, so a hook that applied its defaults without the variable would
    // show here.
    Port_Wr32(&gRaceSetupTrack, 9);
    LogCapture log;
    RunOnGameStack([] { Port_DevBoot(); });
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(Rds(&gRaceSetupTrack), 9);
    EXPECT_EQ(Port_Rd8(&gRaceSetupFirstStart), 0);
    EXPECT_STREQ(CallTrace_Text(), "");
}

// The logos skipped, the developer start loads the save itself, whatever
// pak_screens says: without a note a record of the session would go
// unsaved. The scene and the mode stay its own, the menus' as the race's.
TEST_F(Hooks, DevBootLoadsTheSaveAndKeepsItsOwnStart) {
    // The three scripted results decide the path: open error 0 with a note loads it, 5 makes a new
    // note, 1 ends after the open, and load error 6 keeps the note without writing over it.
    struct Case {
        const char* what;
        const char* env;
        s32 screens, openError, openNote, loadError;
        const char* trace;
        const char* line;
        s32 fileNo;
        s16 nextMode, scene;
    };
    const char* kept = "pak: the save note is kept; this session's records are not saved";
    const Case cases[] = {
        {"note found", "track=0", 0, 0, 2, 0, "Pak_Open Pak_LoadSave", "pak: loaded the save (0)", 2, 26, 2},
        {"no note: made", "track=0", 0, 5, -1, 0, "Pak_Open Pak_SaveGame", "pak: loaded the save (0)", -1, 26, 2},
        {"no pak", "track=0", 0, 1, -1, 0, "Pak_Open", "pak: loaded the save (1)", -1, 26, 2},
        {"note refused", "track=0", 0, 0, 2, 6, "Pak_Open Pak_LoadSave", kept, 2, 26, 2},
        {"pak screens on", "track=0", 1, 0, 2, 0, "Pak_Open Pak_LoadSave", "pak: loaded the save (0)", 2, 26, 2},
        {"into a menu", "menu=24", 0, 0, 3, 0, "Pak_Open Pak_LoadSave", "pak: loaded the save (0)", 3, 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gPortConfig.pakScreens = c.screens;
        gScriptedPak = ScriptedPak{c.openError, c.openNote, c.loadError, 0, 0, 0, 0, -1};
        // The file number starts unknown and both requests start set. The hook has to clear the
        // requests in every case, even when the pak does not open, or the menus would act on them
        // later.
        Port_Wr32(&gSaveFileNo, u32(-1));
        Port_Wr8(&gPakLoadRequest, 1);
        Port_Wr8(&gPakSaveRequest, 1);
        Port_Wr16(&gNextMode, 0);
        Port_Wr16(&gRequestedScene, 0);
        // Two pending records are planted with values other than -1, the value that means none.
        Port_Wr32(&gPendingTagRecord, 40);
        Port_Wr32(&gPendingTeamRecords[12], 7);
        CallTrace_Clear();
        setenv("GMOR_BOOT", c.env, 1);
        LogCapture log;
        RunOnGameStack([] { Port_DevBoot(); });
        unsetenv("GMOR_BOOT");
        std::string trace = CallTrace_Text();
        // The trace must start with the expected pak calls, and the search from their end finds no
        // further Pak_ call. Other routines may follow, since the developer start goes on with its
        // own work after the load.
        EXPECT_EQ(trace.rfind(c.trace, 0), 0u) << trace;
        EXPECT_EQ(trace.find("Pak_", strlen(c.trace)), std::string::npos) << trace;
        EXPECT_EQ(CountOf(log.text(), c.line), 1u) << log.text();
        EXPECT_EQ(Rds(&gSaveFileNo), c.fileNo);
        EXPECT_EQ(Port_Rd8(&gPakLoadRequest), 0);
        EXPECT_EQ(Port_Rd8(&gPakSaveRequest), 0);
        EXPECT_EQ(s16(Port_Rd16(&gNextMode)), c.nextMode);
        EXPECT_EQ(s16(Port_Rd16(&gRequestedScene)), c.scene);
        EXPECT_EQ(Rds(&gPendingTagRecord), -1) << "no record pending, as after the menus";
        EXPECT_EQ(Rds(&gPendingTeamRecords[12]), -1);
    }
    // The scripted pak is a global that this fixture does not reset, so the test leaves it
    // answering with open error 1 and no note for whatever runs next.
    gScriptedPak = ScriptedPak{1, -1, 0, 0, 0, 0, 0, -1};
}

// ---- The doubled field ----

TEST_F(Hooks, ExtraCarsFillTheFieldUpTo24OnlyWithTheDoubledField) {
    // The extra cars are as many as the race has, but no more than fit below 24: 12 gives 12, 16
    // gives only 8, and 24 or more gives none. An empty or negative count gives 0, as does the
    // setting switched off.
    struct Case {
        s32 on, n, extra;
    } cases[] = {{1, 12, 12}, {1, 16, 8}, {1, 1, 1}, {1, 0, 0},  {1, -3, 0}, {1, 23, 1},
                 {1, 24, 0},  {1, 25, 0}, {0, 12, 0}, {0, 6, 0}};
    for (const Case& c : cases) {
        gPortConfig.doubleField = c.on;
        s32 got = -1;
        RunOnGameStack([&] { got = Port_FieldExtraCars(c.n); });
        EXPECT_EQ(got, c.extra) << "on " << c.on << " n " << c.n;
    }
}

TEST_F(Hooks, ComputerCarsGetTheUnlockableTwinHalfTheTimeWithoutTouchingTheGamesGenerator) {
    // The game's own seed is planted and compared after 1000 choices: a draw from the game's
    // generator would change it, and with it every later random event of the race.
    Wr32(GameAddr::gRandSeed, 4321);
    gPortConfig.cpuUnlockables = 1;
    Port_FieldSeed(7);
    std::set<s32> seen;
    s32 twins = 0, first[16];
    RunOnGameStack([&] {
        // Each of the 12 types comes up 83 or 84 times, enough to meet both the type and its twin.
        // A result of 12 or more counts as a twin; about 500 are expected, and the fixed seed 7
        // keeps the count the same on every run.
        for (s32 i = 0; i < 1000; i++) {
            s32 t = Port_FieldCarType(i % 12);
            if (i < 16) first[i] = t;
            seen.insert(t);
            twins += t >= 12;
        }
    });
    EXPECT_EQ(seen.size(), 24u);  // every type and every twin
    EXPECT_GT(twins, 400);
    EXPECT_LT(twins, 600);
    EXPECT_EQ(Rd32(GameAddr::gRandSeed), 4321u);
    // The same seed gives the same choices.
    Port_FieldSeed(7);
    RunOnGameStack([&] {
        for (s32 i = 0; i < 16; i++) EXPECT_EQ(Port_FieldCarType(i % 12), first[i]) << i;
    });
    // Types outside 0-11 and the setting off pass unchanged.
    RunOnGameStack([&] {
        // One unchanged result would prove little, as a choice made half the time also lets a type
        // through; eight in a row for each value make that unlikely.
        for (s32 t : {12, 23, -1})
            for (s32 k = 0; k < 8; k++) EXPECT_EQ(Port_FieldCarType(t), t);
        gPortConfig.cpuUnlockables = 0;
        for (s32 k = 0; k < 64; k++) EXPECT_EQ(Port_FieldCarType(k % 12), k % 12);
    });
}

TEST_F(Hooks, CarTypesOfSlotsGoToTheGamesArrayBelow12AndAlwaysToTheHostArray) {
    struct Case {
        s32 slot;
        bool game, host;
    } cases[] = {{0, true, true}, {11, true, true}, {12, false, true}, {23, false, true}, {24, false, false},
                 {-1, false, false}};
    for (const Case& c : cases) {
        GameMemoryReset();
        // Filling with 0xFF makes each host entry -1, and the reset leaves the game's words 0, so
        // an entry written by mistake stands out in either array.
        memset(gFieldCarIds, 0xFF, sizeof gFieldCarIds);
        RunOnGameStack([&] { Port_Field0SetCarType(c.slot, 17); });
        // The range runs one word past both ends of the game's 12 entries. For i = -1 the offset
        // wraps to 0xFFFFFFFC, which added to the address gives the word just before the array, so
        // a stray write for slot -1 or 12 is caught.
        for (s32 i = -1; i <= 12; i++) {
            u32 word = Rd32(GameAddr::gSlotCarType + u32(4 * i));
            EXPECT_EQ(word, c.game && i == c.slot ? 17u : 0u) << "slot " << c.slot << " word " << i;
        }
        for (s32 i = 0; i < 24; i++)
            EXPECT_EQ(gFieldCarIds[i], c.host && i == c.slot ? 17 : -1) << "slot " << c.slot << " entry " << i;
    }
}

TEST_F(Hooks, CarSlotIsTheCarsIndexFrom12WithinTheRacesCars) {
    PlantRace(24);
    // The hook looks for the car's pointer among the race's cars and falls back to the slot it was
    // given. Car 23 with a count of 23 is still in the pointer list, but lies past the count, so
    // slot 1 comes back.
    struct Case {
        s32 ncars, car, slot, expect;
    } cases[] = {
        {24, 12, 3, 12}, {24, 23, 3, 23}, {24, 5, 9, 9},  // below 12: the slot given
        {23, 22, 1, 22}, {23, 23, 1, 1},                  // past the count: not searched
        {30, 23, 2, 23},                                  // a count past 24 stays below 24
    };
    for (const Case& c : cases) {
        Port_Wr32(&RaceRec()->carCount, u32(c.ncars));
        s32 got = -1;
        RunOnGameStack([&] { got = Port_Field0CarSlot(CarAt(c.car), c.slot); });
        EXPECT_EQ(got, c.expect) << c.ncars << " " << c.car;
    }
    // Without a race there is no list to search, so the given slot 4 has to come back.
    Port_Wr32(&sGameRecord.race, 0);
    s32 got = -1;
    RunOnGameStack([&] { got = Port_Field0CarSlot(CarAt(15), 4); });
    EXPECT_EQ(got, 4);
}

TEST_F(Hooks, WreckPlaceOfASlotIsTheGamesWordBelow12AndTheHostEntryFrom12) {
    // Slot 11 is the game's last word, 11 * 4 = 44 bytes in. Slot 12 starts the host array at
    // entry 0, slot 23 is entry 11, and from 24 on all share entry 12, so the caller always gets a
    // pointer it can write through.
    struct Case {
        s32 slot;
        const void* expect;
    } cases[] = {{0, At(GameAddr::gSlotWreckPlace)}, {11, At(GameAddr::gSlotWreckPlace + 44)},
                 {12, &gFieldD_80095DF4[0]},         {23, &gFieldD_80095DF4[11]},
                 {24, &gFieldD_80095DF4[12]},        {40, &gFieldD_80095DF4[12]}};
    for (const Case& c : cases) {
        s32* got = nullptr;
        RunOnGameStack([&] { got = Port_Field0WreckPlace(c.slot); });
        EXPECT_EQ(got, c.expect) << c.slot;
    }
    // Below 0: a word of its own, neither the game's nor another slot's.
    s32* none = nullptr;
    RunOnGameStack([&] { none = Port_Field0WreckPlace(-1); });
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(Port_InRam(uintptr_t(none), 4));
    EXPECT_TRUE(none < gFieldD_80095DF4 || none >= gFieldD_80095DF4 + kFieldHostSlots);
}

TEST_F(Hooks, TheFieldIsDoubledWhenTheRaceHasMoreThan12Cars) {
    // The limit lies between 12 and 13 cars. The two announcement checks do not depend on it: 11
    // cars left are announced and 12 are not, with or without a race.
    struct Case {
        s32 ncars;  // -1: no race
        s32 doubled;
    } cases[] = {{-1, 0}, {12, 0}, {13, 1}, {24, 1}};
    for (const Case& c : cases) {
        if (c.ncars < 0)
            Port_Wr32(&sGameRecord.race, 0);
        else
            PlantRace(c.ncars);
        s32 got = -1, announce11 = -1, announce12 = -1;
        RunOnGameStack([&] {
            got = Port_Field0Doubled();
            announce11 = Port_FieldAnnounceCarsLeft(11);
            announce12 = Port_FieldAnnounceCarsLeft(12);
        });
        EXPECT_EQ(got, c.doubled) << c.ncars;
        EXPECT_EQ(announce11, 1);
        EXPECT_EQ(announce12, 0);
    }
}

TEST_F(Hooks, DriverProfilesOfTheExtraSlotsLoadOnlyInADoubledField) {
    struct Case {
        s32 ncars;  // -1: no race
        u8 forceAfter;
    } cases[] = {{-1, 1}, {12, 1}, {13, 0}, {24, 0}};
    for (const Case& c : cases) {
        if (c.ncars < 0)
            Port_Wr32(&sGameRecord.race, 0);
        else
            PlantRace(c.ncars);
        // The extra slots get types 12 to 23 in the host array, so that a doubled field has valid
        // drivers to load.
        for (s32 i = 12; i < 24; i++) gFieldCarIds[i] = i;
        // Set beforehand: a field of 12 leaves it alone, a doubled one
        // clears it when its forced loads are done.
        Port_Wr8(&gResForceLoad, 1);
        RunOnGameStack([] { Port_FieldLoadDrivers(); });
        EXPECT_EQ(Port_Rd8(&gResForceLoad), c.forceAfter) << c.ncars;
    }
}

TEST_F(Hooks, PlaceTextsCarryTheirSuffixes) {
    // Places count from 0, so the text shows place + 1. Numbers ending in 11, 12 or 13 take TH
    // whatever their last digit, also above a hundred: 110 gives 111TH, while 120 gives 121ST.
    struct Case {
        s32 place;
        const char* text;
    } cases[] = {{0, "1ST"},    {1, "2ND"},    {2, "3RD"},    {3, "4TH"},    {10, "11TH"},  {11, "12TH"},
                 {12, "13TH"},  {13, "14TH"},  {20, "21ST"},  {21, "22ND"},  {22, "23RD"},  {100, "101ST"},
                 {110, "111TH"}, {111, "112TH"}, {112, "113TH"}, {120, "121ST"}};
    for (const Case& c : cases) {
        char text[16];
        Port_FieldPlaceText(c.place, text);
        EXPECT_STREQ(text, c.text) << c.place;
    }
}

TEST_F(Hooks, ShowPlaceWritesTheTextRowAndCentresElement379) {
    Ui* ui = static_cast<Ui*>(At(GameAddr::sUiObj));
    Port_Wr32(At(GameAddr::gUi), GameAddr::sUiObj);
    Port_Wr32(&ui->self, GameAddr::sUiObj);
    // Element 379 is planted second, behind a neighbour with another id, so the hook has to find
    // it by its id; the neighbour's x must still be 0 at the end.
    Port_Wr32(&ui->texts[0].head.id, 378);
    Port_Wr32(&ui->texts[1].head.id, 379);
    Port_Wr16(&ui->textCount, 2);
    RunOnGameStack([] { Port_FieldShowPlace(11); });
    char row[8] = {};
    // The text goes into the second row of the game's save slot texts. Five bytes cover the four
    // letters of 12TH and the ending zero.
    Port_ReadN64Bytes(row, At(u32(GameAddr::gSaveSlotText) + u32(kSaveSlotRowBytes)), 5);
    EXPECT_STREQ(row, "12TH");
    // Element 379 is centred about 160 by the front end's text centring, in
    // the place font's style.
    f32 centred = 0;
    RunOnGameStack([&] { centred = Font_CenterX("12TH", 70136, 160.0f); });
    EXPECT_EQ(s16(Port_Rd16(&ui->texts[1].x)), s16(centred));
    EXPECT_EQ(s16(Port_Rd16(&ui->texts[0].x)), 0);
    EXPECT_NE(Rd(&ui->drawList), 0u);
}

TEST_F(Hooks, StopPairRemovesTheTwoEngineRequestsOfASlotAndKeepsTheRest) {
    // Each entry starts with the current and the fading request, then the direction and the
    // pending flag. A request of 0 means none: slot 3 has only a fading one and slot 23 only a
    // current one, so each adds a single removal to the trace.
    gFieldEngineSfx[14] = {7, 9, 1, 1, {}};
    gFieldEngineSfx[3] = {0, 4, -1, 0, {}};
    gFieldEngineSfx[0] = {5, 6, 0, 0, {}};
    gFieldEngineSfx[23] = {8, 0, 0, 0, {}};
    RunOnGameStack([] {
        Port_FieldSfxStopPair(nullptr, 14);
        Port_FieldSfxStopPair(nullptr, 3);
        Port_FieldSfxStopPair(nullptr, -1);
        Port_FieldSfxStopPair(nullptr, 24);
        Port_FieldSfxStopPair(nullptr, 23);
    });
    // The trace keeps the order of the calls, the current request before the fading one. Slots -1
    // and 24 lie outside the table and must add nothing.
    EXPECT_STREQ(CallTrace_Text(), "List_RemoveById:7 List_RemoveById:9 List_RemoveById:4 List_RemoveById:8");
    EXPECT_EQ(gFieldEngineSfx[14].current, 0);
    EXPECT_EQ(gFieldEngineSfx[14].fading, 0);
    EXPECT_EQ(gFieldEngineSfx[14].direction, 1);
    EXPECT_EQ(gFieldEngineSfx[14].pending, 1);
    EXPECT_EQ(gFieldEngineSfx[3].direction, -1);
    EXPECT_EQ(gFieldEngineSfx[0].current, 5);  // slot -1 touched no neighbour
}

// ---- Free camera ----

class FreeCam : public Hooks {
protected:
    void SetUp() override {
        // The base set-up restores the default settings, so the camera's settings have to come
        // after it. The dead zone is 0 so that the planted tilt reaches the camera unreduced.
        Hooks::SetUp();
        gPortConfig.freeCamera = 1;
        gPortConfig.cameraDeadzone = 0;
        Mode(kModeRace);
    }
    void TearDown() override {
        // The variable belongs to the whole process; without this a later test would still find
        // the stick pushed.
        unsetenv("GMOR_FAKERSTICK");
        Port_InputTestReset();
    }
    static void Stick(f32 x, f32 y) {
        char v[64];
        // Nine significant digits bring a float back exactly from its text, which the exact
        // comparisons of the turned eye depend on. The leading 0 is the pad that Turn asks for.
        snprintf(v, sizeof v, "0:%.9g,%.9g", x, y);
        setenv("GMOR_FAKERSTICK", v, 1);
        Port_InputTestReset();
    }
    // The eye 10 units along +x of the look-at point (3, 1, -2).
    static Vec3f Turn() {
        // Eye, look-at point and result lie one after another in game memory, because the hook
        // takes pointers to the game's own vectors; the floats are stored as their bit patterns
        // through the accessors.
        Vec3f* eye = static_cast<Vec3f*>(At(0x80350000));
        Vec3f* at = eye + 1;
        Vec3f* out = eye + 2;
        Port_Wr32(&eye->x, std::bit_cast<u32>(13.0f));
        Port_Wr32(&eye->y, std::bit_cast<u32>(6.0f));
        Port_Wr32(&eye->z, std::bit_cast<u32>(-2.0f));
        Port_Wr32(&at->x, std::bit_cast<u32>(3.0f));
        Port_Wr32(&at->y, std::bit_cast<u32>(1.0f));
        Port_Wr32(&at->z, std::bit_cast<u32>(-2.0f));
        RunOnGameStack([&] { Port_FreeCamEye(0, eye, at, out); });
        return {std::bit_cast<f32>(Rd(&out->x)), std::bit_cast<f32>(Rd(&out->y)), std::bit_cast<f32>(Rd(&out->z))};
    }
    // The eye turned by yaw with the game's sine and cosine.
    static Vec3f Expected(f32 yaw) {
        // The eye stands 10 along x and 5 above the look-at point. Only the horizontal part turns:
        // yaw 0 gives (13, 6, -2) again, and a quarter turn gives about (3, 6, 8).
        f32 s = 0, c = 0;
        RunOnGameStack([&] {
            s = gmor_sinf(yaw);
            c = gmor_cosf(yaw);
        });
        return {3.0f + c * 10.0f, 6.0f, -2.0f + s * 10.0f};
    }
};

TEST_F(FreeCam, NearlySidewaysSnapsToAQuarterTurnScaledByTheTilt) {
    const f32 kQuarter = f32(M_PI / 2);
    const f32 kDeg = f32(M_PI / 180);
    // The yaw is the snapped angle times the tilt, with the tilt capped at 1: half a tilt to the
    // right turns by a quarter of pi, and -2 counts as -1.
    struct Case {
        f32 x, y, yaw;
    } cases[] = {
        {cosf(5 * kDeg), sinf(5 * kDeg), kQuarter},            // 5 degrees above right, full tilt
        {cosf(-5 * kDeg), sinf(-5 * kDeg), kQuarter},          // 5 degrees below right
        {0.5f * cosf(5 * kDeg), 0.5f * sinf(5 * kDeg), kQuarter / 2},  // half tilt: an eighth turn
        {-2.0f, 0.0f, -kQuarter},                              // past full tilt counts as full
        {0.0f, -1.0f, 2 * kQuarter},                           // pulled back: looking backwards
    };
    for (const Case& c : cases) {
        Stick(c.x, c.y);
        Vec3f got = Turn(), want = Expected(c.yaw);
        // The comparison is exact because both sides use the game's sine and cosine; an angle left
        // 5 degrees off the quarter turn would fail.
        EXPECT_EQ(got.x, want.x) << c.x << "," << c.y;
        EXPECT_EQ(got.y, 6.0f);
        EXPECT_EQ(got.z, want.z) << c.x << "," << c.y;
    }
}

TEST_F(FreeCam, BeyondTenDegreesTheAngleIsTheSticks) {
    const f32 kDeg = f32(M_PI / 180);
    Stick(cosf(11 * kDeg), sinf(11 * kDeg));
    f32 x = 0, y = 0;
    Port_InputRightStick(0, &x, &y);
    // The angle is measured from the stick pushed forward, hence x before y. A stick 11 degrees
    // above right gives 79 degrees instead of 90, which puts x near 4.9 rather than 3, and the
    // last check asks for more than 1 unit between them.
    Vec3f got = Turn(), want = Expected(atan2f(x, y));
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.z, want.z, 1e-4);
    EXPECT_GT(got.x - Expected(f32(M_PI / 2)).x, 1.0f);
}

TEST_F(FreeCam, OutsideTheCountdownAndRaceOrWithoutAStickTheEyeStays) {
    // Each row breaks one condition: modes 26 and 29 are outside the countdown and the race, the
    // third has a centred stick and the last has the setting off.
    struct Case {
        s16 mode;
        f32 x, y;
        s32 setting;
    } cases[] = {{26, 1, 0, 1}, {29, 1, 0, 1}, {27, 0, 0, 1}, {28, 1, 0, 0}};
    for (const Case& c : cases) {
        Mode(c.mode);
        gPortConfig.freeCamera = c.setting;
        Stick(c.x, c.y);
        Vec3f got = Turn();
        EXPECT_EQ(got.x, 13.0f) << c.mode;
        EXPECT_EQ(got.z, -2.0f) << c.mode;
    }
    Mode(27);
    gPortConfig.freeCamera = 1;
    Stick(1, 0);
    EXPECT_EQ(Turn().z, Expected(f32(M_PI / 2)).z);  // the countdown turns too
}

// ---- Pedals ----

TEST_F(Hooks, ComputerCarsAndCarsWithoutAPadDriveAtFullPedal) {
    // Any one reason is enough for full pedal: a computer car even with a slot and a pad, a car
    // without a slot, or a slot whose pad index is 0xFF. Only a player's car with a real pad reads
    // the pedals.
    struct Case {
        s32 computer;
        bool hasSlot;
        u8 pad;
        f32 drive, reverse, brake;  // -1: the pad's own value
    } cases[] = {{1, true, 0, 1, 1, 1}, {1, false, 0, 1, 1, 1}, {0, false, 0, 1, 1, 1},
                 {0, true, 0xFF, 1, 1, 1}, {0, true, 2, -1, -1, -1}};
    for (const Case& c : cases) {
        Car* car = CarAt(0);
        Port_Wr32(&car->computer, u32(c.computer));
        Port_Wr32(&car->slot, c.hasSlot ? kSlot : 0);
        Port_Wr8(&static_cast<PlayerSlot*>(At(kSlot))->padIndex, c.pad);
        f32 d = 0, r = 0, b = 0;
        RunOnGameStack([&] {
            d = Port_CarDrive(car, 0);
            r = Port_CarDrive(car, 1);
            b = Port_CarBrake(car);
        });
        // With a real pad, driving forward follows the gas, while reversing and braking both
        // follow the brake pedal.
        EXPECT_EQ(d, c.drive < 0 ? Port_InputGas(c.pad) : c.drive);
        EXPECT_EQ(r, c.reverse < 0 ? Port_InputBrake(c.pad) : c.reverse);
        EXPECT_EQ(b, c.brake < 0 ? Port_InputBrake(c.pad) : c.brake);
    }
}

// ---- The loaded block's routines ----

TEST_F(Hooks, AppendDlWritesTheStandardSetUpAndCallsTheBlocksList) {
    Gfx* list = static_cast<Gfx*>(At(0x80360000));
    Gfx* end = nullptr;
    RunOnGameStack([&] { end = Ovl_AppendDl(nullptr, list); });
    // The returned pointer stands just past the last of the 11 commands, where the caller goes on
    // writing. The assertion stops the test here, as comparing entries of a list of another length
    // would only add noise.
    ASSERT_EQ(end, list + 11);
    const u32 want[11][2] = {{0xE7000000, 0x00000000}, {0xE3000C00, 0x00080000}, {0xE3000F00, 0x00000000},
                             {0xE3001201, 0x00002000}, {0xE3001402, 0x00000C00}, {0xFCFFFFFF, 0xFFFCF279},
                             {0xE200001C, 0x00552078}, {0xE3000A01, 0x00000000}, {0xD7000002, 0x80008000},
                             {0xD9FFFFFF, 0x00000401}, {0xDE000000, 0x801360D8}};
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(Rd(&list[i].w0), want[i][0]) << i;
        EXPECT_EQ(Rd(&list[i].w1), want[i][1]) << i;
    }
    u32 arg = 0;
    RunOnGameStack([&] { arg = Ovl_ReturnArg(0x80123456); });
    EXPECT_EQ(arg, 0x80123456u);
}

}  // namespace
