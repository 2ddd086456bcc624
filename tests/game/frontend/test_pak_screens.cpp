// The Controller Pak screens' decisions: which mode each pak result, request
// and the manager flag lead to, the no-pak poll, and the loading and saving
// screen. The pak routines answer from a script (ScriptedPak); the error
// dispatch and the screens are the program's own.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game.h"
#include "game/core/player_input.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "port/src/config.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/scripted_pak.h"

namespace {

class PakScreens : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        gPortConfig.pakScreens = 1;
        gScriptedPak = ScriptedPak{0, 3, 0, 0, 0, 0, 0, -1};
        Port_Wr16(&gGame->kind, u16(kSceneMenus));
        for (s32 i = 0; i < 4; i++) {
            Port_Wr8(&gPlayerSlots[i].padIndex, u8(i));
            gPlayerSlots[i].input.owner = &gPlayerSlots[i];
        }
        CallTrace_Clear();
    }
    void TearDown() override {
        gScriptedPak = ScriptedPak{1, -1, 0, 0, 0, 0, 0, -1};
        UiFixture::TearDown();
    }
    static void InMode(s16 mode) {
        Port_Wr16(&gGame->mode, u16(mode));
        Port_Wr16(&gNextMode, u16(mode));
        Port_Wr16(&gRequestedScene, u16(-1));
    }
    static PlayerInput* P(s32 i) { return &gPlayerSlots[i].input; }
    static s16 Next() { return Port_Rds16(&gNextMode); }
    static s16 Scene() { return Port_Rds16(&gRequestedScene); }
    static void SetSceneNs(u64 ns) { Port_Wr64(&gGame->sceneClock.total, ns); }
};

// Mode 5 after the logos: the pak result, the requests and the manager flag.
TEST_F(PakScreens, TheCheckAfterTheLogosLeadsToTheScreenOfItsCase) {
    struct Case {
        const char* what;
        s32 code;
        u8 load, save, manager;
        s16 mode;
        u8 managerAfter;
    };
    const Case cases[] = {
        {"no pak", 1, 1, 0, 0, 6, 0},
        {"no pak, manager wanted", 1, 1, 0, 1, 6, 1},
        {"note found, load", 0, 1, 0, 0, 9, 0},
        {"note found, save", 0, 0, 1, 0, 11, 0},
        {"note found, nothing asked", 0, 0, 0, 0, 6, 0},
        {"note found, manager wanted", 0, 1, 0, 1, 3, 0},
        {"new pak", 2, 1, 0, 0, 14, 0},
        {"damaged", 3, 1, 0, 0, 13, 0},
        {"controller failure", 4, 1, 0, 0, 13, 0},
        {"damaged, manager wanted", 3, 1, 0, 1, 3, 0},
        {"full", 7, 0, 1, 0, 12, 0},
        {"directory full", 8, 0, 1, 0, 12, 0},
        {"bad data: no screen of its own", 6, 1, 0, 0, 6, 0},
        {"device error", 11, 1, 0, 0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InMode(kModePakCheck);
        gScriptedPak.openError = c.code;
        Port_Wr8(&gPakLoadRequest, c.load);
        Port_Wr8(&gPakSaveRequest, c.save);
        Port_Wr8(&gPakManagerWanted, c.manager);
        Port_Wr32(&gControllers[0].status, 1);
        u8 r = 0;
        RunOnGameStack([&] { r = Pak_CheckAfterLogos(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Next(), c.mode);
        EXPECT_EQ(Port_Rd8(&gPakManagerWanted), c.managerAfter);
    }
}

TEST_F(PakScreens, TheNoPakScreenLooksAgainEverySixthFrame) {
    InMode(kModeNoPak);
    gScriptedPak.openError = 1;
    Port_Wr32(&gNoPakPollDelay, 0);
    Port_Wr8(&gPakLoadRequest, 1);
    std::string opens;
    for (s32 frame = 0; frame < 13; frame++) {
        CallTrace_Clear();
        RunOnGameStack([] { PakMenu_NoPakTick(P(0)); });
        opens += CallTrace_Text()[0] ? 'o' : '.';
    }
    EXPECT_EQ(opens, "o.....o.....o");
    // The pak comes: the note question on the next look.
    gScriptedPak.openError = 0;
    for (s32 frame = 0; frame < 6 && Next() == kModeNoPak; frame++) RunOnGameStack([] { PakMenu_NoPakTick(P(0)); });
    EXPECT_EQ(Next(), kModeNoteFound);
}

// Mode 11: one attempt after a second, the result shown two more seconds.
TEST_F(PakScreens, TheBusyScreenActsForPlayerOneAfterASecondAndLeavesByItsResult) {
    struct Case {
        const char* what;
        u8 load;
        s32 loadError, writeError, refused;
        const char* row3;
        s16 mode;
        s16 scene;
    };
    const Case cases[] = {
        {"loaded", 1, 0, 0, -1, "     SUCCESSFUL", kModeTitleScreen, kSceneRace},
        {"saved", 0, 0, 0, -1, "     SUCCESSFUL", kModeTitleScreen, kSceneRace},
        {"refused note", 1, 6, 0, 3, "       ERROR", kModeNoteFound, -1},
        {"refused write", 0, 0, 6, 3, "       ERROR", kModeNoteFound, -1},
        {"other failure", 0, 0, 11, -1, "       ERROR", kModeNoSave, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InMode(kModePakBusy);
        gScriptedPak.loadError = c.loadError;
        gScriptedPak.writeError = c.writeError;
        gScriptedPak.refusedNote = c.refused;
        Port_Wr8(&gPakLoadRequest, c.load);
        Port_Wr8(&gPakSaveRequest, c.load ? 0 : 1);
        Port_Wr8(&gPakBusyDone, 0);
        Port_Wr8(&gCreditsPending, 0);
        Port_Wr64(&gPakBusyStart, 1000);
        CallTrace_Clear();
        auto tick = [&](u64 ns, s32 player) {
            SetSceneNs(ns);
            RunOnGameStack([&] { EXPECT_EQ(PakMenu_AutoSaveTick(P(player)), 0); });
        };
        tick(1000 + 1000000000, 0);
        EXPECT_EQ(std::string(CallTrace_Text()), "") << "not before a second has passed";
        tick(1000 + 1000000001, 1);
        EXPECT_EQ(std::string(CallTrace_Text()), "") << "player 2 does nothing";
        tick(1000 + 1000000001, 0);
        EXPECT_EQ(std::string(CallTrace_Text()), c.load ? "Pak_Open Pak_LoadSave" : "Pak_Open Pak_WriteSave");
        EXPECT_STREQ(reinterpret_cast<const char*>(gSaveSlotText[3]), c.row3);
        // The attempt is made once; the result stays on screen.
        tick(1000 + 2000000000, 0);
        tick(1000 + 3000000000, 0);
        EXPECT_EQ(std::string(CallTrace_Text()), c.load ? "Pak_Open Pak_LoadSave" : "Pak_Open Pak_WriteSave");
        EXPECT_EQ(Next(), kModePakBusy);
        tick(1000 + 3000000001, 0);
        EXPECT_EQ(Next(), c.mode);
        EXPECT_EQ(Scene(), c.scene);
        bool ok = c.row3[5] == 'S';
        EXPECT_EQ(Port_Rd8(&gPakLoadRequest) | Port_Rd8(&gPakSaveRequest), ok ? 0 : 1) << "a failure keeps its request";
    }
}

TEST_F(PakScreens, AfterASaveTheCreditsComeWhenDue) {
    InMode(kModePakBusy);
    Port_Wr8(&gPakSaveRequest, 1);
    Port_Wr8(&gCreditsPending, 1);
    Port_Wr8(&gPakBusyDone, 0);
    Port_Wr64(&gPakBusyStart, 0);
    SetSceneNs(1000000001);
    RunOnGameStack([] { PakMenu_AutoSaveTick(P(0)); });
    SetSceneNs(3000000001);
    RunOnGameStack([] { PakMenu_AutoSaveTick(P(0)); });
    EXPECT_EQ(Next(), kModeCredits);
    EXPECT_EQ(Scene(), -1);
}

// The questions: each item's way on.
TEST_F(PakScreens, TheQuestionsItemsLeadWhereTheySay) {
    struct Case {
        const char* what;
        u8 (*handler)(PlayerInput*);
        s16 mode;
        s32 cursor, code;
        s16 next, scene;
        const char* trace;
    };
    const Case cases[] = {
        {"note exists: load", PakMenu_NoteExistsSelect, 9, 0, 0, 11, -1, "Pak_Open"},
        {"note exists: pak gone", PakMenu_NoteExistsSelect, 9, 0, 1, 5, -1, "Pak_Open"},
        {"note exists: overwrite", PakMenu_NoteExistsSelect, 9, 1, 0, 10, -1, ""},
        {"note exists: go on without", PakMenu_NoteExistsSelect, 9, 2, 0, 25, 2, ""},
        {"overwrite: no", PakMenu_OverwriteSelect, 10, 0, 0, 9, -1, ""},
        {"overwrite: yes", PakMenu_OverwriteSelect, 10, 1, 0, 25, 2, "Pak_Open Pak_WriteSave"},
        {"overwrite: pak gone", PakMenu_OverwriteSelect, 10, 1, 1, 5, -1, "Pak_Open"},
        {"no note: don't create", PakMenu_NoNoteSelect, 7, 1, 5, 8, -1, ""},
        {"no note: create", PakMenu_NoNoteSelect, 7, 0, 5, 25, 2, "Pak_Open Pak_SaveGame"},
        {"no save: look again", PakMenu_NoSaveSelect, 8, 0, 0, 5, -1, ""},
        {"no save: go on", PakMenu_NoSaveSelect, 8, 1, 1, 25, 2, "Pak_Open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InMode(c.mode);
        gScriptedPak.openError = c.code;
        Port_Wr32(&P(0)->cursor, u32(c.cursor));
        Port_Wr32(&gRaceSetupPlayers, 1);
        Port_Wr32(&gControllers[0].status, 1);
        CallTrace_Clear();
        u8 r = 0;
        RunOnGameStack([&] { r = c.handler(P(0)); });
        EXPECT_EQ(r, 1);
        EXPECT_EQ(Next(), c.next);
        EXPECT_EQ(Scene(), c.scene);
        EXPECT_EQ(std::string(CallTrace_Text()), c.trace);
    }
}

TEST_F(PakScreens, RowsTakeAtMost49CharactersOfACartText) {
    std::string text50(50, 'x');
    PlantBEString(kUiTestData + 0x600, text50.c_str());
    PlantBEString(kUiTestData + 0x680, "%d PAGES");
    PlantBEString(kUiTestData + 0x6C0, "%s PAGES");
    RunOnGameStack([] {
        Screen_PrintRow(0, kUiTestData + 0x600);
        Screen_PrintRowInt(1, kUiTestData + 0x680, 119);
        Screen_PrintRowInt(2, kUiTestData + 0x6C0, 119);  // the conversion does not fit: as it stands
        Screen_PrintRow(3, 0x90000000u);                   // outside RAM: empty
    });
    EXPECT_EQ(std::string(gSaveSlotText[0]), std::string(49, 'x'));
    EXPECT_EQ(std::string(gSaveSlotText[1]), "119 PAGES");
    EXPECT_EQ(std::string(gSaveSlotText[2]), "%s PAGES");
    EXPECT_EQ(std::string(gSaveSlotText[3]), "");
}

}  // namespace
