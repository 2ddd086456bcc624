// Start-up checks over FakePads (controller 1 and its Start button), the
// front end's pak stand-in and the pak screens setting; cheat input over
// latched controllers written directly and cheat words planted as the cart
// holds them.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game.h"
#include "game/core/pads.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/scripted_pak.h"
#include "game/core/startup.h"
#include "game/race/player_slot.h"
#include "port/src/os_hw.h"
#include "tests/kit/fake_pfs.h"
#include "tests/core/core_kit.h"
#include "tests/kit/fake_pads.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/os_fixture.h"

namespace {
// Checks which screen the game chooses at power-on, and how button presses become cheat words. The
// start-up tests set the video standard, the fake controller and the result of opening the pak,
// run Pad_InitAll and then Game_RunStartupChecks, and read the requested scene and mode. The cheat
// tests skip the pad code: they write the latched controllers one frame at a time and let
// Cheat_UpdateInput gather letters. Both table tests over whole scenarios call SetUp again for
// each row, so flags set by one row do not reach the next.
class Startup : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        FakePads_Reset();
        FakePfs_Reset();
        PlantBE32(GameAddr::gContStartPending, 1);
        PlantBE32(GameAddr::gPadStartPending, 1);
        // A test that wants a pak overrides this error; left alone, opening the pak reports that
        // none is there.
        gScriptedPak.openError = 1;
        savedTv = osTvType;
        // Cleared last, so that the trace holds only calls made by the test itself.
        CallTrace_Clear();
    }
    void TearDown() override {
        osTvType = savedTv;
        gScriptedPak.openError = 1;
        OsModel::TearDown();
    }
    s32 savedTv = 1;
};

// One power-on: the inputs first, then the scene, mode and pak manager flag they should lead to.
// The rows follow the order of the decisions: the video standard outranks a missing controller,
// which outranks Start and the pak. The second row shows it, giving 17 and not 18 though no
// controller is present. The manager flag is separate from the mode: pak error 5 sets it, yet the
// game starts normally.
struct Power {
    s32 tv;
    bool controller, start;
    u8 pak;
    s32 error;
    int screens;
    s16 wantScene, wantMode;
    u8 wantManager;
};

TEST_F(Startup, TheFirstScreenFollowsTheVideoStandardTheControllerAndThePak) {
    const Power cases[] = {
        {0, true, true, 1, 0, 1, 1, 17, 0},     // PAL, whatever the rest
        {0, false, false, 0, 0, 0, 1, 17, 0},
        {3, true, false, 1, 3, 1, 1, 17, 0},    // any other standard than NTSC and MPAL
        {2, true, false, 0, 0, 1, 0, 2, 0},     // MPAL starts normally
        {1, false, true, 1, 0, 1, 1, 18, 0},    // no controller 1
        {1, true, true, 1, 0, 1, 1, 3, 0},      // Start with a healthy pak: the pak manager
        {1, true, false, 1, 0, 1, 0, 2, 0},
        {1, true, true, 1, 3, 1, 1, 13, 1},     // damaged paks
        {1, true, true, 1, 4, 1, 1, 13, 1},
        {1, true, true, 1, 10, 1, 1, 13, 1},
        {1, true, true, 1, 5, 1, 0, 2, 1},      // another pak error: the normal start
        {1, true, true, 1, 2, 1, 0, 2, 1},
        {1, true, false, 1, 3, 1, 0, 2, 0},     // damaged, Start not held
        {1, true, true, 1, 0, 0, 0, 2, 0},      // the pak screens off
        {1, true, true, 1, 3, 0, 0, 2, 0},
        {1, true, true, 0, 0, 1, 0, 2, 0},      // no pak
    };
    for (const Power& c : cases) {
        SetUp();
        osTvType = c.tv;
        FakePads_Set(0, FakePad{c.controller, u16(c.start ? u32(kBtnStart) : 0u), 0, 0, c.pak != 0});
        // The row's error counts only with a pak present. A row without one may list error 0,
        // which would otherwise read as a healthy pak.
        gScriptedPak.openError = c.pak ? c.error : 1;  // error 1: no pak
        gFakePfs.pakScreens = c.screens;
        // Planted as set, so the check below can tell a reset from a flag that was zero all along.
        Port_Wr8(&gCheatCars, 1);
        RunOnGameStack([] {
            Pad_InitAll();
            Game_RunStartupChecks();
        });
        std::string at = "tv " + std::to_string(c.tv) + " error " + std::to_string(c.error) + " pak " +
                         std::to_string(c.pak) + " screens " + std::to_string(c.screens) + " start " +
                         std::to_string(c.start) + " controller " + std::to_string(c.controller);
        EXPECT_EQ(Port_Rds16(&gRequestedScene), c.wantScene) << at;
        EXPECT_EQ(Port_Rds16(&gNextMode), c.wantMode) << at;
        EXPECT_EQ(Port_Rd8(&gNextModeEnter), 1) << at;
        EXPECT_EQ(Port_Rd8(&gPakManagerWanted), c.wantManager) << at;
        EXPECT_EQ(Port_Rd8(&gGameRoot.humanCount), 1) << at;
        EXPECT_EQ(Port_Rd8(&gCheatCars), 0) << "the cheats are reset; " << at;
        // The four player slots are prepared on every path, including those that end on a warning
        // screen: each is tied to the pad of its own number, and its car choice is all ones.
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(Port_Rd8(&gPlayerSlots[i].padIndex), i) << at;
            EXPECT_EQ(Port_Rds16(&gPlayerSlots[i].input.header.type), 20) << at;
            EXPECT_EQ(Port_Rd32(&gRaceSetupCars[i]), 0xFFFFFFFFu) << at;
        }
    }
}

TEST_F(Startup, ThePakIsOpenedOnlyWhenTheStandardAndTheControllerPassed) {
    FakePads_Set(0, FakePad{true, 0, 0, 0, false});
    RunOnGameStack([] {
        Pad_InitAll();
        Game_RunStartupChecks();
    });
    // The pak is tried once even though the fake controller has none, and this comes before the
    // slots are set up.
    EXPECT_EQ(CallTrace_Text(), std::string("Pak_Open PlayerSlot_Init PlayerSlot_Init PlayerSlot_Init PlayerSlot_Init"));
    osTvType = 0;
    CallTrace_Clear();
    // With standard 0 the decision falls before the pak is reached, so the trace must not name it.
    RunOnGameStack([] { Game_RunStartupChecks(); });
    EXPECT_EQ(std::string(CallTrace_Text()).find("Pak_Open"), std::string::npos);
}

// ---- cheat input

class Cheats : public GameMemory {
protected:
    // Each planted word has its own effect: the first two set the shared car and cup flags, the
    // next five set flags 0 to 4 of the controller that typed them, and the eighth requests mode
    // 46. The next mode starts at 19, so that a request can be seen.
    void SetUp() override {
        GameMemory::SetUp();
        PlantBEString(GameAddr::kCheatWord1, "LR");
        PlantBEString(GameAddr::kCheatWord2, "UUDD");
        PlantBEString(GameAddr::kCheatWord3, "AAA");
        PlantBEString(GameAddr::kCheatWord4, "BBB");
        PlantBEString(GameAddr::kCheatWord5, "RLRL");
        PlantBEString(GameAddr::kCheatWord6, "DUD");
        PlantBEString(GameAddr::kCheatWord7, "LLL");
        PlantBEString(GameAddr::kCheatWord8, "BAUD");
        Wr32(GameAddr::gGame, GameAddr::sGameRecord);
        Port_Wr16(&gNextMode, 19);
        RunOnGameStack([] { Cheat_ResetAll(); });
    }
    // One frame on controller ch: R held, `pressed` newly pressed.
    static void Frame(s32 ch, u32 pressed, u32 held = kBtnR) {
        for (s32 i = 0; i < 4; i++) {
            Port_Wr32(&gControllersLatched[i].buttons, i == ch ? held | pressed : 0);
            Port_Wr32(&gControllersLatched[i].pressed, i == ch ? pressed : 0);
        }
        RunOnGameStack([] { Cheat_UpdateInput(); });
    }
    // The letter R is C-right, not the R button that opens a word. D is the default, so any other
    // character also types as C-down.
    static u32 ButtonFor(char c) {
        switch (c) {
            case 'A': return kBtnA;
            case 'B': return kBtnB;
            case 'R': return kBtnCRight;
            case 'L': return kBtnCLeft;
            case 'U': return kBtnCUp;
            default: return kBtnCDown;
        }
    }
    // The opening R press drops whatever the controller had typed before, so words can be typed
    // one after another. No frame follows the last letter: a match has to take effect in the frame
    // that completes the word.
    static void Type(s32 ch, const std::string& word) {
        Frame(ch, kBtnR);  // R newly pressed: a new word
        for (char c : word) Frame(ch, ButtonFor(c));
    }
    // Reads up to the first zero, or the whole array if there is none.
    static std::string Letters(s32 ch) {
        std::string s;
        for (char& c : gCheatEntries[ch].letters) {
            char v = char(Port_Rd8(&c));
            if (!v) break;
            s += v;
        }
        return s;
    }
    // One digit for each flag, flag 0 first, so "01000" means that only flag 1 is set.
    static std::string Flags(s32 ch) {
        std::string s;
        for (u8& f : gCheatEntries[ch].flags) s += char('0' + Port_Rd8(&f));
        return s;
    }
};

// The last row, BAU, is BAUD without its end and must change nothing: a word counts only when
// complete.
TEST_F(Cheats, EachPlantedWordSetsItsFlag) {
    struct Word {
        const char* letters;
        u8 cars, cups;
        const char* flags;
        s16 mode;
    } cases[] = {
        {"LR", 1, 0, "00000", 19},   {"UUDD", 0, 1, "00000", 19}, {"AAA", 0, 0, "10000", 19},
        {"BBB", 0, 0, "01000", 19},  {"RLRL", 0, 0, "00100", 19}, {"DUD", 0, 0, "00010", 19},
        {"LLL", 0, 0, "00001", 19},  {"BAUD", 0, 0, "00000", 46}, {"BAU", 0, 0, "00000", 19},
    };
    for (const Word& c : cases) {
        SetUp();
        Type(2, c.letters);
        EXPECT_EQ(Letters(2), c.letters);
        EXPECT_EQ(Port_Rd8(&gCheatCars), c.cars) << c.letters;
        EXPECT_EQ(Port_Rd8(&gCheatCups), c.cups) << c.letters;
        EXPECT_EQ(Flags(2), c.flags) << c.letters;
        // The car and cup flags are shared by all players, but these five belong to one
        // controller, so typing on controller 2 must leave controller 1 alone.
        EXPECT_EQ(Flags(1), "00000") << "another controller's flags; " << c.letters;
        EXPECT_EQ(Port_Rds16(&gNextMode), c.mode) << c.letters;
        if (c.mode == 46) {
            EXPECT_EQ(Port_Rd8(&gNextModeEnter), 1);
        }
    }
}

struct Press {
    u32 pressed;
    const char* letters;
};

// A frame adds one letter at most, however many buttons go down. The buttons are tried in the
// order A, B, R, L, U, D and a later one replaces an earlier one, so A with B gives B, and C-right
// with C-left gives L.
TEST_F(Cheats, TheLetterOfAFrameIsTheLastMatchAndCUpWithCDownGivesD) {
    const Press cases[] = {
        {kBtnA, "A"},
        {kBtnA | kBtnB, "B"},
        {kBtnB | kBtnCRight, "R"},
        {kBtnCRight | kBtnCLeft, "L"},
        {kBtnA | kBtnCUp, "U"},
        {kBtnCUp | kBtnCDown, "D"},
        {kBtnCDown, "D"},
        {kBtnStart | kBtnZ, ""},
    };
    for (const Press& c : cases) {
        // Empties the word directly, since these rows never press R anew, which is what would
        // normally clear it.
        RunOnGameStack([] { Cheat_ResetInput(0); });
        Frame(0, c.pressed);
        EXPECT_EQ(Letters(0), c.letters) << c.pressed;
        EXPECT_EQ(Port_Rd32(&gCheatEntries[0].count), u32(std::string(c.letters).size())) << c.pressed;
    }
}

TEST_F(Cheats, LettersGatherOnlyWhileRIsHeld) {
    Type(1, "AB");
    // Letting go of R stops the gathering but keeps the word; it is the next press of R that
    // empties it.
    Frame(1, kBtnA, 0);  // R released
    EXPECT_EQ(Letters(1), "AB");
    Frame(1, kBtnR);     // pressed again: a new word
    EXPECT_EQ(Letters(1), "");
    EXPECT_EQ(Port_Rd32(&gCheatEntries[1].count), 0u);
}

TEST_F(Cheats, AfterTenLettersFurtherButtonsAreIgnoredAndALongerWordNeverMatches) {
    PlantBEString(GameAddr::kCheatWord8, "AAAAAAAAAAA");  // 11 letters
    // The third A completes AAA, the third planted word, which sets a controller flag and leaves
    // the mode alone. The mode therefore still shows whether the eleven-letter word was ever
    // matched.
    Type(0, "AAAAAAAAA");
    EXPECT_EQ(Port_Rd32(&gCheatEntries[0].count), 9u);
    Frame(0, kBtnA);
    EXPECT_EQ(Letters(0), "AAAAAAAAAA");
    EXPECT_EQ(Port_Rd32(&gCheatEntries[0].count), 10u);
    // B comes first because a further A could not be told from the letters already there if it
    // replaced one of them.
    Frame(0, kBtnB);
    Frame(0, kBtnA);
    EXPECT_EQ(Letters(0), "AAAAAAAAAA");
    EXPECT_EQ(Port_Rd32(&gCheatEntries[0].count), 10u);
    EXPECT_EQ(Port_Rds16(&gNextMode), 19);
    Type(0, "LR");
    EXPECT_EQ(Port_Rd8(&gCheatCars), 1) << "R again starts a new word";
}

TEST_F(Cheats, ResetAllClearsEveryFlagAndEveryControllersLetters) {
    // One word sets a shared flag and the other a flag of controller 3, so the reset is checked on
    // both kinds.
    Type(0, "LR");
    Type(3, "AAA");
    RunOnGameStack([] { Cheat_ResetAll(); });
    EXPECT_EQ(Port_Rd8(&gCheatCars), 0);
    EXPECT_EQ(Flags(3), "00000");
    EXPECT_EQ(Letters(3), "");
    EXPECT_EQ(Letters(0), "");
}

TEST_F(Cheats, AnyControllerHoldingRIsReported) {
    s32 r = -1;
    for (s32 ch = 0; ch < 4; ch++) {
        // The other three hold L, so a test for just any button would not do. The result starts at
        // -1 and must become exactly 1.
        for (s32 i = 0; i < 4; i++) Port_Wr32(&gControllersLatched[i].buttons, i == ch ? kBtnR : kBtnL);
        RunOnGameStack([&] { r = AnyEntryFlag10(); });
        EXPECT_EQ(r, 1) << ch;
    }
    // Buttons are down on all four controllers, but none is R, so the answer must be 0.
    for (s32 i = 0; i < 4; i++) Port_Wr32(&gControllersLatched[i].buttons, kBtnL | kBtnZ);
    RunOnGameStack([&] { r = AnyEntryFlag10(); });
    EXPECT_EQ(r, 0);
}
}  // namespace
