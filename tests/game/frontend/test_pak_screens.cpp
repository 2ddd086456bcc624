// The Controller Pak screens' decisions: which mode each pak result, request
// and the manager flag lead to, the no-pak poll, and the loading and saving
// screen. The pak routines answer from a script (ScriptedPak); the error
// dispatch and the screens are the program's own.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game.h"
#include "game/core/pads.h"
#include "game/core/player_input.h"
#include "game/core/startup.h"
#include "game/frontend/pak_save.h"
#include "game/frontend/pak_screens.h"
#include "game/frontend/ui_helpers.h"
#include "game/race/player_slot.h"
#include "port/src/config.h"
#include "port/src/shadow.h"
#include "tests/core/core_kit.h"
#include "tests/core/ui_kit.h"
#include "tests/game/frontend/frontend_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/fake_pfs.h"
#include "tests/kit/game_thread.h"
#include "tests/kit/scripted_pak.h"

// The controller bracket: no pad read runs in these tests, its calls are noted.
extern "C" void __wrap__Z12Cont_ReadAllv(void) { CallTrace_Note("Cont_ReadAll"); }
// The symbol is the mangled form of Pad_StartRead() behind the linker's --wrap prefix, so the
// program's calls land here. Changing that function's parameters changes the mangled name, and
// this body would then no longer catch the call.
extern "C" void __wrap__Z13Pad_StartReadv(void) { CallTrace_Note("Pad_StartRead"); }

namespace {

// Handlers are called directly here, without a screen being opened first. What a handler decides
// is read from gNextMode and gRequestedScene, and what it called is read from the call trace.
class PakScreens : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        gPortConfig.pakScreens = 1;
        FakePfs_Reset();
        gFakePfs.pakScreens = 1;
        // The fields are filled by position, so a field inserted into ScriptedPak before its end
        // shifts what these numbers set. The same holds for the other scripts written this way.
        gScriptedPak = ScriptedPak{0, 3, 0, 0, 0, 0, 0, -1};
        Port_Wr16(&gGame->kind, u16(kSceneMenus));
        // A handler receives only a PlayerInput, so each input is tied to its slot through owner,
        // and slot i reads pad i.
        for (s32 i = 0; i < 4; i++) {
            Port_Wr8(&gPlayerSlots[i].padIndex, u8(i));
            gPlayerSlots[i].input.owner = &gPlayerSlots[i];
        }
        // Cleared last, so that calls noted while the fixture was being built do not count in the
        // tests that compare the whole trace.
        CallTrace_Clear();
    }
    // The script and the base fixture are undone in this order, so UiFixture's own tear-down
    // already runs with the replaced script.
    void TearDown() override {
        gScriptedPak = ScriptedPak{1, -1, 0, 0, 0, 0, 0, -1};
        UiFixture::TearDown();
    }
    // Current and next mode start equal and the requested scene starts at -1. A handler that asks
    // for nothing therefore leaves Next() at `mode` and Scene() at -1, which is how the tests tell
    // "stays" from "leaves".
    static void InMode(s16 mode) {
        Port_Wr16(&gGame->mode, u16(mode));
        Port_Wr16(&gNextMode, u16(mode));
        Port_Wr16(&gRequestedScene, u16(-1));
    }
    static PlayerInput* P(s32 i) { return &gPlayerSlots[i].input; }
    static s16 Next() { return Port_Rds16(&gNextMode); }
    // The signed read matters: -1 is stored as the 16-bit word 0xFFFF and must come back as -1 to
    // match the "no scene" value of the tables.
    static s16 Scene() { return Port_Rds16(&gRequestedScene); }
    // The busy screen compares this clock with gPakBusyStart, so writing it moves a test through
    // the screen's waits without running frames.
    static void SetSceneNs(u64 ns) { Port_Wr64(&gGame->sceneClock.total, ns); }
};

// Mode 5 after the logos: the pak result, the requests and the manager flag.
TEST_F(PakScreens, TheCheckAfterTheLogosLeadsToTheScreenOfItsCase) {
    // `code` is what opening the pak answers. The next three are the flags set before the check,
    // `mode` is the mode it must ask for, and `managerAfter` is the manager flag it must leave
    // behind.
    struct Case {
        const char* what;
        s32 code;
        u8 load, save, manager;
        s16 mode;
        u8 managerAfter;
    };
    // The manager flag outranks the result once there is a pak: code 0 with a load request gives
    // 9, but 3 with the flag set, and code 3 likewise turns from 13 to 3. With no pak the mode is
    // 6 either way and the flag stays 1, so the wish survives until a pak is put in.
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
    // The fixture is set up once for the whole table, so each row writes the mode, the pak's
    // answer and the three flags again; otherwise the previous row's outcome would leak into the
    // next.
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
    // A delay of 0 makes the very first tick look at the pak, which fixes the phase of the pattern
    // expected below.
    Port_Wr32(&gNoPakPollDelay, 0);
    Port_Wr8(&gPakLoadRequest, 1);
    std::string opens;
    for (s32 frame = 0; frame < 13; frame++) {
        CallTrace_Clear();
        RunOnGameStack([] { PakMenu_NoPakTick(P(0)); });
        // A frame counts as a look when it noted any call at all. Looks on frames 0, 6 and 12 give
        // "o.....o.....o".
        opens += CallTrace_Text()[0] ? 'o' : '.';
    }
    EXPECT_EQ(opens, "o.....o.....o");
    // The pak comes: the note question on the next look.
    gScriptedPak.openError = 0;
    // The last of the 13 ticks was a look, so the next one is due exactly six ticks later. The
    // bound of six is just enough, and a slower poll fails the check below instead of looping on.
    for (s32 frame = 0; frame < 6 && Next() == kModeNoPak; frame++) RunOnGameStack([] { PakMenu_NoPakTick(P(0)); });
    EXPECT_EQ(Next(), kModeNoteFound);
}

// Mode 11: one attempt after a second, the result shown two more seconds.
TEST_F(PakScreens, TheBusyScreenActsForPlayerOneAfterASecondAndLeavesByItsResult) {
    // `refused` is the note number the script reports as refused, -1 for none. `row3` is the text
    // the screen shows after the attempt, and a `scene` of -1 means no scene change is asked for.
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
        // The previous row left its attempt marked as done. Without this reset the next row would
        // never touch the pak.
        Port_Wr8(&gPakBusyDone, 0);
        // With credits pending a success would lead to the credits instead of the title, which the
        // test after this one covers.
        Port_Wr8(&gCreditsPending, 0);
        // The start is not 0, so the ticks below also prove that the wait is counted from the
        // start: at clock 1000000 thousand plus 1000 exactly one second has passed, though the
        // clock itself already reads more.
        Port_Wr64(&gPakBusyStart, 1000);
        CallTrace_Clear();
        // The tick must return 0 whatever it does, including on the calls that use the pak or
        // leave the screen, so the check sits inside the helper.
        auto tick = [&](u64 ns, s32 player) {
            SetSceneNs(ns);
            RunOnGameStack([&] { EXPECT_EQ(PakMenu_AutoSaveTick(P(player)), 0); });
        };
        // The limit is exclusive: 1000000000 ns after the start nothing happens yet, and one
        // nanosecond more is enough.
        tick(1000 + 1000000000, 0);
        EXPECT_EQ(std::string(CallTrace_Text()), "") << "not before a second has passed";
        // The time is already due here, so only the player's number can be what holds the attempt
        // back.
        tick(1000 + 1000000001, 1);
        EXPECT_EQ(std::string(CallTrace_Text()), "") << "player 2 does nothing";
        tick(1000 + 1000000001, 0);
        EXPECT_EQ(std::string(CallTrace_Text()), c.load ? "Pak_Open Pak_LoadSave" : "Pak_Open Pak_WriteSave");
        EXPECT_STREQ(reinterpret_cast<const char*>(gSaveSlotText[3]), c.row3);
        // The attempt is made once; the result stays on screen.
        tick(1000 + 2000000000, 0);
        // Exactly three seconds after the start the result is still shown and the trace has not
        // grown. The screen leaves one nanosecond later.
        tick(1000 + 3000000000, 0);
        EXPECT_EQ(std::string(CallTrace_Text()), c.load ? "Pak_Open Pak_LoadSave" : "Pak_Open Pak_WriteSave");
        EXPECT_EQ(Next(), kModePakBusy);
        tick(1000 + 3000000001, 0);
        EXPECT_EQ(Next(), c.mode);
        EXPECT_EQ(Scene(), c.scene);
        // Column 5 tells the two texts apart: "SUCCESSFUL" is indented by five blanks and has its
        // S there, while "ERROR" is indented by seven and still has a blank.
        bool ok = c.row3[5] == 'S';
        // Each row sets just one of the two requests, so the OR is 1 while that request stands and
        // 0 once it is dropped. A kept request is what lets the following screen know whether a
        // load or a save was wanted.
        EXPECT_EQ(Port_Rd8(&gPakLoadRequest) | Port_Rd8(&gPakSaveRequest), ok ? 0 : 1) << "a failure keeps its request";
    }
}

// This is the way out of a successful save with gCreditsPending set. The credits are a mode asked
// for without a scene, whereas the title comes with kSceneRace.
TEST_F(PakScreens, AfterASaveTheCreditsComeWhenDue) {
    InMode(kModePakBusy);
    Port_Wr8(&gPakSaveRequest, 1);
    Port_Wr8(&gCreditsPending, 1);
    Port_Wr8(&gPakBusyDone, 0);
    Port_Wr64(&gPakBusyStart, 0);
    SetSceneNs(1000000001);
    RunOnGameStack([] { PakMenu_AutoSaveTick(P(0)); });
    // A second tick is needed because the attempt and the leaving never share one: the first tick
    // saves just past one second, this one leaves just past three.
    SetSceneNs(3000000001);
    RunOnGameStack([] { PakMenu_AutoSaveTick(P(0)); });
    EXPECT_EQ(Next(), kModeCredits);
    EXPECT_EQ(Scene(), -1);
}

// The questions: each item's way on.
TEST_F(PakScreens, TheQuestionsItemsLeadWhereTheySay) {
    // `code` is the pak's answer on opening, `next` and `scene` are what the handler must ask for,
    // and `trace` is the complete list of pak calls it may make.
    struct Case {
        const char* what;
        u8 (*handler)(PlayerInput*);
        s16 mode;
        s32 cursor, code;
        s16 next, scene;
        const char* trace;
    };
    // Each row that ends in mode 25 also asks for scene 2, and the others ask for no scene. The
    // traces show where a handler stops: "overwrite: pak gone" opens the pak, gets 1 and goes to
    // mode 5 without a write, while the "go on" of the no-save question proceeds even though
    // opening answers 1.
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
        // The trace is compared whole, so an empty expectation proves that the choice did not
        // touch the pak.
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
    // One character over the limit: 50 go in and 49 must come out. With its end mark the text
    // takes 51 bytes, which fits in the 0x80 bytes before the next planted string.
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

// ---- the screens of notes and of the pak's troubles, on the synthetic
// cart's front end: a pak that opens with its note found (the script), and
// its notes' states and free bytes answered by the fake file system.

// Pak character codes of the test's table: 0 a backslash (an unused note's
// name maps to sixteen of them), 15 a space, 16-25 the digits, 26-51 the
// letters, 52-65 punctuation; 99 is missing from the table.
constexpr u8 kPakBackslash = 0, kPakSpace = 15, kPakMissing = 99;
// The ten digits follow each other in the table, so '0' is 16, '7' is 16 + 7 = 23 and '9' is 25.
constexpr u8 PakDigit(char c) { return u8(16 + (c - '0')); }
// The letters start right after the digits: 'A' is 26, 'C' is 28 and 'Z' is 51. Only capitals have
// codes.
constexpr u8 PakLetter(char c) { return u8(26 + (c - 'A')); }
// A mark's place in this string gives its code, counted from 52: '!' is 52, '-' at place 7 is 59
// and '@' at place 13 is 65. SetUp plants the table from this order and Codes() encodes by it, so
// both follow a change here.
constexpr const char kPakPunctuation[] = "!\"#'*+,-./:=?@";

// Addresses where the screens look for two of the cart's strings, which SetUp plants: the tail
// that closes a row with an extension, and the format of the page counts. They lie 8 bytes apart,
// so the tail must stay short.
constexpr u32 kExtTail = 0x800B9DF8u, kPagesFormat = 0x800B9E00u;

// The tests fill `notes`, open a screen so that it reads them, then call the button handlers and
// look at the text rows, the draw list and the requested mode.
class PakNotes : public FrontEndScreens {
protected:
    void SetUp() override {
        FrontEndScreens::SetUp();
        FakePfs_Reset();
        gFakePfs.pakScreens = 1;
        // The fake file system works on the fixture's own array, not on a copy. A test can change
        // a note after SetUp and the next screen opened sees it.
        gFakePfs.notes = notes;
        // 57 pages of 256 bytes, 14592 bytes in all, which the note list shows as "57".
        gFakePfs.freeBytes = 57 * 256;
        for (OSPfsState& n : notes) n = OSPfsState{};
        gScriptedPak = ScriptedPak{0, 0, 0, 0, 0, 0, 0, -1};
        Port_Wr32(&gPakReady[0], 1);
        Port_Wr32(&gRaceSetupPlayers, 1);
        // The room is exact: backslash and space, 10 digits, 26 letters and 14 punctuation marks
        // make 52 pairs. A mark added to kPakPunctuation needs a larger array, or the last pair is
        // written past its end.
        u8 pairs[52][2];
        s32 k = 0;
        // In a table entry the character comes first and its pak code second.
        auto pair = [&](char c, u8 code) { pairs[k][0] = u8(c), pairs[k][1] = code, k++; };
        pair('\\', kPakBackslash);
        pair(' ', kPakSpace);
        for (char c = '0'; c <= '9'; c++) pair(c, PakDigit(c));
        for (char c = 'A'; c <= 'Z'; c++) pair(c, PakLetter(c));
        for (s32 i = 0; kPakPunctuation[i]; i++) pair(kPakPunctuation[i], u8(52 + i));
        PlantBEBytes(GameAddr::kPakCharTable, &pairs[0][0], sizeof pairs);
        PlantBEString(kExtTail, "*");
        PlantBEString(kPagesFormat, "%d");
    }
    void TearDown() override {
        // gFakePfs is global and refers to this fixture's `notes`, so it is reset before the
        // fixture object goes away.
        gFakePfs = FakePfs{};
        gScriptedPak = ScriptedPak{1, -1, 0, 0, 0, 0, 0, -1};
        FrontEndScreens::TearDown();
    }
    // A note of `pages` pages whose name and extension are given in pak codes.
    void Note(s32 i, s32 pages, std::vector<u8> name, std::vector<u8> ext = {}) {
        OSPfsState& n = notes[i];
        // Clearing first gives the short names their tail: the unwritten places hold 0, which is
        // the backslash code. "RACE" thus becomes four letters and twelve backslash codes, and
        // those are shown as blanks.
        n = OSPfsState{};
        // The size is kept in bytes, 256 to a page, so 3 pages are stored as 768. A note left at
        // size 0 is an unused one.
        n.file_size = u32(pages * 256);
        for (size_t k = 0; k < 16 && k < name.size(); k++) n.game_name[k] = name[k];
        for (size_t k = 0; k < 4 && k < ext.size(); k++) n.ext_name[k] = ext[k];
    }
    // '~' stands for a code the table does not know. A character outside the named classes must
    // occur in kPakPunctuation, because the strchr result is used without a check.
    static std::vector<u8> Codes(const char* text) {
        std::vector<u8> v;
        for (const char* c = text; *c; c++) {
            if (*c >= 'A' && *c <= 'Z') v.push_back(PakLetter(*c));
            else if (*c >= '0' && *c <= '9') v.push_back(PakDigit(*c));
            else if (*c == ' ') v.push_back(kPakSpace);
            else if (*c == '\\') v.push_back(kPakBackslash);
            else if (*c == '~') v.push_back(kPakMissing);
            else v.push_back(u8(52 + (strchr(kPakPunctuation, *c) - kPakPunctuation)));
        }
        return v;
    }
    static std::string Row(s32 r) { return std::string(gSaveSlotText[r]); }
    // The font style of text element `id` in the draw list; -1 when absent.
    s32 Style(s32 id) const {
        for (UiNode* n = ui()->drawList; n; n = n->next)
            if (n->elem->kind == kUiKindText && n->elem->id == id)
                return reinterpret_cast<UiText*>(static_cast<UiElement*>(n->elem))->fontId;
        return -1;
    }
    bool TextShown(s32 id) const { return Style(id) != -1; }
    // Calls the handler itself and runs no frame. A mode it asks for is therefore only requested;
    // the new screen opens with the next Frame or Open. The start value 9 is neither the 1 of an
    // accepted press nor the 0 of a refused one.
    static u8 Press(u8 (*handler)(PlayerInput*)) {
        u8 r = 9;
        RunOnGameStack([&] { r = handler(&gPlayerSlots[0].input); });
        return r;
    }
    // Item `cursor` chosen with `handler`: it acts, asking for this mode and scene.
    static void ExpectChoice(u8 (*handler)(PlayerInput*), s32 cursor, s16 mode, s16 scene) {
        // The cursor is written straight into the input, so the pictures and lit rows do not
        // follow it. Only the choice itself is tested this way.
        Port_Wr32(&gPlayerSlots[0].input.cursor, u32(cursor));
        EXPECT_EQ(Press(handler), 1);
        EXPECT_EQ(Mode(), mode);
        EXPECT_EQ(Scene(), scene);
    }
    OSPfsState notes[16];
};

// The fontId values Style() returns for a lit and a normal row, one pair for the note list and one
// for the questions. The new pak screen is an exception, its normal rows having style 70134.
constexpr s32 kListLit = 70142, kListNormal = 70144, kQuestionLit = 70132, kQuestionNormal = 70136;

// Mode 3: a note's row is its name mapped through the cart's table, its pages
// beside it; the first character alone decides whether the name is dashed.
TEST_F(PakNotes, TheNoteListShowsEachNameAsItsFirstCharacterDecides) {
    struct Case {
        const char* what;
        std::vector<u8> name, ext;
        const char* row;
        const char* pages;
        bool used;
    };
    const std::vector<u8> spaces(16, kPakSpace);
    const Case cases[] = {
        {"space first", Codes(" GRINDMOOR"), {}, "----------------", "3", true},
        {"space first, then backslashes", Codes(" \\\\\\"), {}, "----------------", "3", true},
        {"empty: all backslashes", std::vector<u8>(16, kPakBackslash), {}, "EMPTY", " ", false},
        {"a backslash, then spaces", Codes("\\               "), {}, "EMPTY", " ", false},
        {"full length", Codes("GRINDMOOR2000XYZ"), {}, "GRINDMOOR2000XYZ", "3", true},
        {"every class: letter, digit, punctuation, missing, backslash, space", Codes("A1!~\\B C"), {},
         "A1!- B C        ", "3", true},
        {"backslash first, then a letter", Codes("\\Q"), {}, " Q              ", "3", true},
        {"with its extension", Codes("RACE"), Codes("A~!\\"), "RACE             - A   *", "3", true},
        {"an extension of spaces and backslashes", Codes("RACE"), Codes(" \\ \\"), "RACE            ", "3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Note(5, 3, c.name, c.ext);
        Open(kModePakManager);
        EXPECT_EQ(Row(5), c.row);
        // Rows 0-15 hold the names and rows 16-31 the page counts of the same notes, so note 5 has
        // its pages in row 21.
        EXPECT_EQ(Row(16 + 5), c.pages);
        EXPECT_EQ(s32(Port_Rd32(&gMenuItemCount)), c.used ? 1 : 0) << "only a named note counts as used";
        EXPECT_EQ(Row(0), "EMPTY") << "an unused note";
        EXPECT_EQ(Row(16), " ");
    }
}

// Mode 3's list: the first note that exists is lit and under the cursor, the
// pak's free pages in row 32, up and down stepping over unused notes.
TEST_F(PakNotes, TheListLightsTheFirstNoteAndStepsOverUnusedOnes) {
    Note(2, 1, Codes("ALPHA"));
    Note(7, 4, std::vector<u8>(16, kPakBackslash));  // a note whose name shows "EMPTY"
    Note(12, 2, Codes("GAMMA"));
    // Note 9 is unused, so the list must move the cursor itself when it opens; a cursor left alone
    // would show up as 9.
    Port_Wr32(&gPlayerSlots[0].input.cursor, 9);
    Open(kModePakManager);
    EXPECT_EQ(Row(2), "ALPHA           ");
    EXPECT_EQ(Row(32), "57");
    // Three notes exist but the count is 2, because note 7 shows as "EMPTY". The moves below still
    // stop on it: stepping goes by whether a note exists, the count by whether it has a name.
    EXPECT_EQ(s32(Port_Rd32(&gMenuItemCount)), 2);
    EXPECT_EQ(Cursor(0), 2);
    // Row r is drawn by text element 378 + r, so 410 is the row of free pages.
    ASSERT_TRUE(TextShown(378 + 32));
    for (s32 r = 0; r < 32; r++) {
        SCOPED_TRACE(r);
        bool lit = r == 2 || r == 16 + 2;
        EXPECT_EQ(Style(378 + r), lit ? kListLit : kListNormal);
    }
    // Down: 2 -> 7 -> 12 -> round to 2; up goes back; each move lights both rows.
    const struct {
        u8 (*handler)(PlayerInput*);
        s32 to;
    } moves[] = {{SaveMenu_NextSlot, 7}, {SaveMenu_NextSlot, 12}, {SaveMenu_NextSlot, 2}, {SaveMenu_PrevSlot, 12}};
    s32 from = 2;
    for (const auto& m : moves) {
        SCOPED_TRACE(m.to);
        EXPECT_EQ(Press(m.handler), 1);
        EXPECT_EQ(Cursor(0), m.to);
        EXPECT_EQ(Style(378 + m.to), kListLit);
        EXPECT_EQ(Style(378 + 16 + m.to), kListLit);
        EXPECT_EQ(Style(378 + from), kListNormal);
        EXPECT_EQ(Style(378 + 16 + from), kListNormal);
        // The two times can be compared exactly because Press runs no frame, so the game time has
        // not moved since the handler set the gate.
        EXPECT_EQ(Port_Rd64(&gPlayerSlots[0].input.gate), Port_Rd64(&gGameRoot.gameTime.total) + 250000000ull);
        from = m.to;
    }
    // A asks to delete the note under the cursor; B leaves for the logos.
    EXPECT_EQ(Press(SaveMenu_Select), 1);
    EXPECT_EQ(Mode(), kModeDeleteNote);
    // The exit replaces the delete question that was requested just before, since no frame has run
    // to open it.
    EXPECT_EQ(Press(Pak_ManagerExit), 1);
    EXPECT_EQ(Mode(), kModeLogo);
    EXPECT_EQ(Scene(), kSceneStartup);
}

TEST_F(PakNotes, WithOneNoteOrNoneTheListDoesNotMoveAndNoneCannotBeChosen) {
    Note(4, 1, Codes("SOLO"));
    Open(kModePakManager);
    EXPECT_EQ(Press(SaveMenu_NextSlot), 0);
    EXPECT_EQ(Press(SaveMenu_PrevSlot), 0);
    EXPECT_EQ(Cursor(0), 4);
    // Emptying the entry is enough to take the note off the pak, but the open list was built
    // earlier and has to be opened again.
    notes[4] = OSPfsState{};
    Open(kModePakManager);
    EXPECT_EQ(s32(Port_Rd32(&gMenuItemCount)), 0);
    for (s32 r = 0; r < 32; r++) EXPECT_EQ(Style(378 + r), kListNormal) << r;
    EXPECT_EQ(Press(SaveMenu_Select), 0);
    EXPECT_EQ(Mode(), kModePakManager);
}

// A pak the manager cannot read sends the player back to the logos.
TEST_F(PakNotes, APakInTroubleLeavesTheListForTheLogos) {
    // The list is never shown for these: the way back to the logos is asked for while the screen
    // opens, with no button pressed.
    for (s32 code : {kPakNewPak, kPakInconsistent, kPakFull}) {
        SCOPED_TRACE(code);
        gScriptedPak.openError = code;
        Open(kModePakManager);
        EXPECT_EQ(Mode(), kModeLogo);
        EXPECT_EQ(Scene(), kSceneStartup);
    }
    gScriptedPak.openError = kPakNoNote;  // the pak without the game's note is listed
    Open(kModePakManager);
    EXPECT_EQ(Scene(), -1);
    EXPECT_TRUE(TextShown(378));
}

// Mode 4: the toggle shows and hides the "yes" picture; confirmed, the note
// under the cursor is deleted and the list built again.
TEST_F(PakNotes, TheDeleteQuestionDeletesTheChosenNoteOnlyOnYes) {
    Note(3, 1, Codes("FIRST"));
    Note(8, 2, Codes("SECOND"));
    Open(kModePakManager);
    Press(SaveMenu_NextSlot);
    ASSERT_EQ(Cursor(0), 8);
    Press(SaveMenu_Select);
    // An idle frame turns the requested mode into the current one and opens the question, which
    // the picture checks below depend on.
    Frame({});
    ASSERT_EQ(Port_Rds16(&gGame->mode), kModeDeleteNote);
    EXPECT_TRUE(IsShown(2));
    EXPECT_EQ(Port_Rd8(&gDeleteConfirmed), 0);
    EXPECT_EQ(Press(SaveMenu_ToggleDelete), 1);
    EXPECT_TRUE(IsShown(3));
    EXPECT_EQ(Port_Rd8(&gDeleteConfirmed), 1);
    EXPECT_EQ(Press(SaveMenu_ToggleDelete), 1);
    EXPECT_FALSE(IsShown(3));
    EXPECT_EQ(Port_Rd8(&gDeleteConfirmed), 0);
    // "No": back to the list, nothing deleted.
    gFakePfs.calls.clear();
    // The handler accepts the press even for "no". Whether anything is deleted depends on
    // gDeleteConfirmed, which is 0 again after the two toggles.
    EXPECT_EQ(Press(Save_DeleteSlot), 1);
    EXPECT_EQ(Mode(), kModePakManager);
    EXPECT_EQ(gFakePfs.calls.find("osPfsDeleteFile"), std::string::npos) << gFakePfs.calls;
    // "Yes": the note under the cursor goes.
    Port_Wr16(&gNextMode, u16(kModeDeleteNote));
    // One toggle from 0 means "yes". The cursor has stayed on note 8, so that is the note to go.
    Press(SaveMenu_ToggleDelete);
    gFakePfs.calls.clear();
    CallTrace_Clear();
    EXPECT_EQ(Press(Save_DeleteSlot), 1);
    EXPECT_EQ(gFakePfs.calls, "osPfsDeleteFile:0");
    EXPECT_EQ(Trace(), "Pak_Open Cont_ReadAll Pad_StartRead") << "the delete inside the controller bracket";
    // The slots were read again after the delete: note 8 has size 0, and note 3 keeps its one page
    // of 256 bytes.
    EXPECT_EQ(Port_Rd32(&gSaveSlots[8].file_size), 0u);
    EXPECT_EQ(Port_Rd32(&gSaveSlots[3].file_size), 256u) << "the other note stays";
    EXPECT_EQ(Mode(), kModePakManager);
    // Without the pak the question leads to the logos.
    Port_Wr16(&gNextMode, u16(kModeDeleteNote));
    gScriptedPak.openError = kPakNoPak;
    Press(Save_DeleteSlot);
    EXPECT_EQ(Mode(), kModeLogo);
    EXPECT_EQ(Scene(), kSceneStartup);
}

// Mode 12: the counts of the pak, and the picture that follows the cursor
// (305 on "delete notes", 304 on the other two).
TEST_F(PakNotes, ThePakFullScreenCountsTheNotesAndItsPictureFollowsTheCursor) {
    PlantBEString(0x800BA1BCu, "%d PAGES");
    PlantBEString(0x800BA1ECu, "%d NOTES");
    PlantBEString(0x800BA1FCu, "%d FREE");
    Note(1, 1, Codes("A")), Note(5, 1, Codes("B")), Note(9, 1, std::vector<u8>(16, kPakBackslash));
    // 767 bytes, one short of three pages. The screen counts whole pages only, so it must say 2.
    gFakePfs.freeBytes = 2 * 256 + 255;
    // Set to the last item for all four players, so that the return to 0 on opening can be seen
    // for each.
    for (PlayerSlot& p : gPlayerSlots) Port_Wr32(&p.input.cursor, 2);
    Open(kModePakFullScreen);
    EXPECT_EQ(Row(3), "4 PAGES");
    // Note 9 has no readable name and is counted all the same, unlike in the note list's item
    // count.
    EXPECT_EQ(Row(5), "3 NOTES") << "every note the pak holds";
    EXPECT_EQ(Row(6), "2 FREE");
    EXPECT_EQ(s32(Port_Rd32(&gMenuItemCount)), 3);
    for (s32 p = 0; p < 4; p++) EXPECT_EQ(Cursor(p), 0) << p;
    EXPECT_TRUE(IsShown(305));
    EXPECT_FALSE(IsShown(304));
    const struct {
        u8 (*handler)(PlayerInput*);
        s32 to;
        bool deletePicture;
    } moves[] = {{PakMenu_PakFullDown, 1, false},
                 {PakMenu_PakFullDown, 2, false},
                 {PakMenu_PakFullDown, 0, true},
                 {PakMenu_PakFullUp, 2, false}};
    s32 from = 0;
    for (const auto& m : moves) {
        SCOPED_TRACE(m.to);
        EXPECT_EQ(Press(m.handler), 1);
        EXPECT_EQ(Cursor(0), m.to);
        EXPECT_EQ(IsShown(305), m.deletePicture);
        EXPECT_EQ(IsShown(304), !m.deletePicture);
        // The three choices are rows 7 to 9, text elements 385 to 387, so item 1 is element 386.
        EXPECT_EQ(Style(378 + 7 + m.to), kQuestionLit);
        EXPECT_EQ(Style(378 + 7 + from), kQuestionNormal);
        from = m.to;
    }
}

TEST_F(PakNotes, ThePakFullScreensChoicesGoOn) {
    struct Case {
        const char* what;
        s32 cursor, code, saveError, notesUsed;
        s16 mode, scene;
    };
    // Cursor 1 is "try again", and its way on depends on two answers. Opening decides first: no
    // pak gives the title, no game note gives the create question. Only when opening succeeds does
    // the save's own answer count, with kPakNoteExists leading to the note question and 0 to the
    // title.
    const Case cases[] = {
        {"delete notes: the pak manager", 0, 0, 0, 0, kModePakManager, -1},
        {"go on without saving", 2, 0, 0, 0, kModeNoSave, -1},
        {"try again, no pak: the title", 1, kPakNoPak, 0, 0, kModeTitleScreen, kSceneRace},
        {"try again, room now: the create question", 1, kPakNoNote, 0, 3, kModeCreateNote, -1},
        {"try again, the note is there", 1, kPakOk, kPakNoteExists, 3, kModeNoteFound, -1},
        {"try again, the note is made: the title", 1, kPakOk, 0, 3, kModeTitleScreen, kSceneRace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (OSPfsState& n : notes) n = OSPfsState{};
        for (s32 i = 0; i < c.notesUsed; i++) Note(i, 1, Codes("X"));
        Open(kModePakFullScreen);
        // Scripted after Open and put back to good answers below, so that they meet the choice
        // alone and not the opening of a screen.
        gScriptedPak.openError = c.code;
        gScriptedPak.saveError = c.saveError;
        ExpectChoice(Menu_SaveGameState, c.cursor, c.mode, c.scene);
        gScriptedPak.openError = kPakOk;
        gScriptedPak.saveError = 0;
    }
}

// Try again on a pak that is still full: the screen stays and says so.
TEST_F(PakNotes, TryingAgainOnAStillFullPakSaysSoAndPointsAtDeleting) {
    // All 16 note entries are taken while 57 pages are still free, so here the pak is full by its
    // number of notes. The same kPakNoNote answer with 3 notes leads to the create question in the
    // test before.
    for (s32 i = 0; i < 16; i++) Note(i, 1, Codes("X"));
    Open(kModePakFullScreen);
    Press(PakMenu_PakFullDown);
    ASSERT_TRUE(IsShown(304));
    gScriptedPak.openError = kPakNoNote;
    EXPECT_EQ(Press(Menu_SaveGameState), 1);
    EXPECT_EQ(Mode(), kModePakFullScreen);
    // The row leaves a gap after "YOUR". Picture 321 is placed at x 95, which is 31 to the right
    // of the text's start at 64.
    EXPECT_EQ(Row(0), "YOUR                 IS STILL FULL");
    Vec3f text = {}, picture = {};
    RunOnGameStack([&] {
        text = Ui_GetElementPos(gUi, kUiKindText, 378);
        picture = Ui_GetElementPos(gUi, kUiKindBg, 321);
    });
    EXPECT_EQ(text.x, 64.0f);
    EXPECT_EQ(text.y, 60.0f);
    EXPECT_EQ(picture.x, 95.0f);
    EXPECT_EQ(picture.y, 59.0f);
    // The cursor was on "try again" and has been moved back to "delete notes", with the lit row
    // and the picture moved along with it.
    EXPECT_EQ(Cursor(0), 0);
    EXPECT_EQ(Style(378 + 7), kQuestionLit);
    EXPECT_EQ(Style(378 + 8), kQuestionNormal);
    EXPECT_TRUE(IsShown(305));
    EXPECT_FALSE(IsShown(304));
}

// Mode 13: repair asks first, then repairs the pak's identity and looks again.
TEST_F(PakNotes, TheDamagedPakScreenAsksBeforeItRepairs) {
    const u32 rows[7] = {0x800BA238u, 0x800BA250u, 0x800BA270u, 0x800BA2A8u, 0x800BA2C0u, 0x800BA2DCu, 0x800BA2F8u};
    for (s32 r = 0; r < 7; r++) PlantBEString(rows[r], ("DAMAGED " + std::to_string(r)).c_str());
    PlantBEString(0x800BA288u, "REPAIR IT?");
    Open(kModeDamagedPak);
    for (s32 r = 0; r < 7; r++) EXPECT_EQ(Row(r), "DAMAGED " + std::to_string(r));
    for (s32 id = 378; id <= 384; id++) EXPECT_TRUE(TextShown(id)) << id;
    // Added by hand so that there is a picture for the question to hide and for the cancel to
    // bring back.
    RunOnGameStack([] { Ui_AddElement(gUi, kUiKindBg, 304); });
    Port_Wr32(&gPlayerSlots[0].input.cursor, 1);
    // The first press only asks. It sets gPakRepairAsked, hides the other rows, reuses row 1 for
    // the question and moves the cursor from 1 to 0.
    EXPECT_EQ(Press(PakMenu_DamagedRepair), 1);
    EXPECT_FALSE(TextShown(378));
    EXPECT_FALSE(TextShown(380));
    EXPECT_TRUE(TextShown(379));
    EXPECT_FALSE(IsShown(304));
    EXPECT_EQ(Row(1), "REPAIR IT?");
    EXPECT_EQ(Port_Rd8(&gPakRepairAsked), 1);
    EXPECT_EQ(Cursor(0), 0);
    EXPECT_EQ(Mode(), kModeDamagedPak);
    EXPECT_EQ(gFakePfs.calls.find("Pfs_RepairId"), std::string::npos) << "nothing repaired yet";
    // Cancel while asked: the screen as it was.
    EXPECT_EQ(Press(PakMenu_DamagedContinue), 1);
    // While the question is up, the continue handler only takes it back and stays in this mode.
    // With gPakRepairAsked at 0 the same handler leaves the screen, as the next test shows.
    EXPECT_TRUE(TextShown(378));
    EXPECT_TRUE(IsShown(304));
    EXPECT_EQ(Row(1), "DAMAGED 1");
    EXPECT_EQ(Port_Rd8(&gPakRepairAsked), 0);
    EXPECT_EQ(Mode(), kModeDamagedPak);
    // Asked and confirmed: the identity repaired, the pak checked again.
    Press(PakMenu_DamagedRepair);
    // Cleared between the two presses, so the repair noted below can only come from the second
    // one, which finds gPakRepairAsked set.
    gFakePfs.calls.clear();
    EXPECT_EQ(Press(PakMenu_DamagedRepair), 1);
    EXPECT_EQ(gFakePfs.calls, "Pfs_RepairId:0");
    EXPECT_EQ(Mode(), kModePakCheck);
    EXPECT_EQ(Port_Rd8(&gPakRepairAsked), 0);
}

TEST_F(PakNotes, LeavingTheDamagedPakScreenGoesBackWhereThePlayerCameFrom) {
    // The manager flag tells where the player came from: 1 goes back to the logos, 0 to the title.
    // Both ways must leave it at 0, or a later pak check would lead to the manager again.
    for (u8 manager : {1, 0}) {
        SCOPED_TRACE(manager);
        Open(kModeDamagedPak);
        Port_Wr8(&gPakManagerWanted, manager);
        EXPECT_EQ(Press(PakMenu_DamagedContinue), 1);
        EXPECT_EQ(Mode(), manager ? kModeLogo : kModeTitleScreen);
        EXPECT_EQ(Scene(), manager ? kSceneStartup : kSceneRace);
        EXPECT_EQ(Port_Rd8(&gPakManagerWanted), 0);
    }
}

// Mode 14: the three choices on a new pak, lit 70132 and normal 70134.
TEST_F(PakNotes, TheNewPakScreensChoicesGoOn) {
    Open(kModeNewPakScreen);
    EXPECT_EQ(s32(Port_Rd32(&gMenuItemCount)), 3);
    EXPECT_EQ(Press(PakMenu_NewPakNext), 1);
    EXPECT_EQ(Style(379), kQuestionLit);
    EXPECT_EQ(Style(378), 70134);
    // The first step goes back from item 1 to 0, the second wraps from 0 to 2.
    EXPECT_EQ(Press(PakMenu_NewPakPrev), 1);
    EXPECT_EQ(Press(PakMenu_NewPakPrev), 1);
    EXPECT_EQ(Cursor(0), 2) << "up from the first wraps to the last";
    struct Case {
        const char* what;
        s32 cursor, openError, findResult, writeError;
        u8 credits;
        s16 mode, scene;
        u8 load, save;  // the requests after
    };
    // The rows begin with load 1 and save 0. Saving without a pak turns them into 0 and 1, so the
    // no-pak screen knows a save is waiting. Once a write has been tried they stand at 1 and 0
    // again, even when the pak proved full. A failed load stays on this screen with its request
    // kept.
    const Case cases[] = {
        {"load from it: the note is there", 0, kPakOk, PFS_OK, 0, 0, kModePakBusy, -1, 1, 0},
        {"load from it: no note", 0, kPakOk, PFS_ERR_INVALID, 0, 0, kModeNewPakScreen, -1, 1, 0},
        {"load from it: no pak", 0, kPakNoPak, PFS_OK, 0, 0, kModeNewPakScreen, -1, 1, 0},
        {"save on it: no pak", 1, kPakNoPak, PFS_OK, 0, 0, kModeNoPak, -1, 0, 1},
        {"save on it: written", 1, kPakOk, PFS_OK, 0, 0, kModeTitleScreen, kSceneRace, 1, 0},
        {"save on it: written, the credits", 1, kPakOk, PFS_OK, 0, 1, kModeCredits, -1, 1, 0},
        {"save on it: the pak is full", 1, kPakOk, PFS_OK, kPakFull, 0, kModePakFullScreen, -1, 1, 0},
        {"go on", 2, kPakOk, PFS_OK, 0, 0, kModeTitleScreen, kSceneRace, 1, 0},
        {"go on, the credits", 2, kPakOk, PFS_OK, 0, 1, kModeCredits, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(kModeNewPakScreen);
        Port_Wr8(&gPakLoadRequest, 1);
        Port_Wr8(&gPakSaveRequest, 0);
        Port_Wr8(&gCreditsPending, c.credits);
        gScriptedPak.openError = c.openError;
        gScriptedPak.writeError = c.writeError;
        // This is the file system's answer, separate from the script's: the pak can open well and
        // still hold no note, as in the "no note" row.
        gFakePfs.result = c.findResult;
        ExpectChoice(PakMenu_NewPakSelect, c.cursor, c.mode, c.scene);
        EXPECT_EQ(Port_Rd8(&gPakLoadRequest), c.load);
        EXPECT_EQ(Port_Rd8(&gPakSaveRequest), c.save);
    }
}

}  // namespace
