// The way past the Controller Pak screens: which pak routines run for each
// requested mode and request flag, and which mode the game enters instead.
#include <gtest/gtest.h>

#include <string>

#include "game/core/game.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/scripted_pak.h"
#include "game/frontend/pak_save.h"
#include "port/game/pak_auto.h"
#include "port/src/config.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/log_capture.h"

namespace {

// Checks how a requested mode is turned into the mode the game enters when the pak screens are
// switched off. A scripted pak stands in for the real one: each test sets the errors and the note
// it reports, calls Port_PakAuto and compares the returned mode, the pak calls traced, the log and
// the request flags. The hook remembers things between calls, such as causes already told and a
// note that was refused, so the set-up resets it and some tests rely on the order of their steps.
class PakAuto : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        gPortConfig.pakScreens = 0;
        gScriptedPak = ScriptedPak{0, -1, 0, 0, 0, 0, 0, -1};
        CallTrace_Clear();
        Port_PakAutoReset();
    }
    void TearDown() override { gScriptedPak = ScriptedPak{0, -1, 0, 0, 0, 0, 0, -1}; }
};

TEST_F(PakAuto, EachScreenRequestRunsTheRightPakRoutines) {
    // Open error 5 means a pak without the note, which is then made; 1, 3 and 10 end after the
    // open. An open note is loaded or written over, and load error 5 makes the note anew. In each
    // of these cases the game still goes on to mode 25, or to 46 when the credits are due.
    struct Case {
        const char* what;
        s16 mode;
        u8 load, save, credits;
        s32 openError, openNote, loadError;
        s16 next;
        const char* trace;
        const char* line;  // "" when none is expected
        bool raceScene;
    };
    const Case cases[] = {
        {"rumble check 15", 15, 0, 0, 0, 0, -1, 0, 26, "", "", true},
        {"rumble check 16", 16, 0, 0, 0, 0, -1, 0, 26, "", "", true},
        {"load, note found", 9, 1, 0, 0, 0, 2, 0, 25, "Pak_Open Pak_LoadSave", "pak: loaded the save (0)", true},
        {"load with the credits due", 9, 1, 0, 1, 0, 2, 0, 46, "Pak_Open Pak_LoadSave", "pak: loaded the save (0)", false},
        {"load, note of another version", 9, 1, 0, 0, 0, 2, 5, 25, "Pak_Open Pak_LoadSave Pak_SaveGame",
         "pak: loaded the save (0)", true},
        {"load, no note", 9, 1, 0, 0, 5, -1, 0, 25, "Pak_Open Pak_SaveGame", "pak: loaded the save (0)", true},
        {"load, no pak", 9, 1, 0, 0, 1, -1, 0, 25, "Pak_Open", "pak: loaded the save (1)", true},
        {"load, damaged pak", 9, 1, 0, 0, 3, -1, 0, 25, "Pak_Open", "pak: loaded the save (3)", true},
        {"save over the note", 5, 0, 1, 0, 0, 3, 0, 25, "Pak_Open Pak_WriteSave", "pak: saved (0)", true},
        {"save, no known note", 5, 0, 1, 0, 0, -1, 0, 25, "Pak_Open Pak_SaveGame", "pak: saved (0)", true},
        {"save, no note on the pak", 5, 0, 1, 0, 5, -1, 0, 25, "Pak_Open Pak_SaveGame", "pak: saved (0)", true},
        {"save, other result", 5, 0, 1, 0, 10, 3, 0, 25, "Pak_Open", "pak: saved (10)", true},
        {"no-save-note screen", 7, 0, 0, 0, 5, -1, 0, 25, "Pak_Open Pak_SaveGame", "pak: made the save note (0)", true},
        {"first pak screen", 3, 0, 0, 0, 0, -1, 0, 25, "", "pak: screen 3 skipped", true},
        {"last pak screen", 14, 0, 0, 0, 0, -1, 0, 25, "", "pak: screen 14 skipped", true},
        {"below the pak screens", 2, 1, 1, 0, 0, -1, 0, 2, "", "", false},
        {"above them", 17, 1, 1, 0, 0, -1, 0, 17, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallTrace_Clear();
        gScriptedPak.openError = c.openError;
        gScriptedPak.openNote = c.openNote;
        gScriptedPak.loadError = c.loadError;
        gScriptedPak.saveError = 0;
        // The file number is unknown again for each case, so a save can use only the note that the
        // open reports: note 3 is written over, while -1 makes a new one.
        gSaveFileNo = -1;
        gPakLoadRequest = c.load;
        gPakSaveRequest = c.save;
        gCreditsPending = c.credits;
        // The scene starts at -1, so the checks can tell a request for scene 2 from none; a mode
        // passed through unchanged and the credits leave it alone.
        gRequestedScene = -1;
        LogCapture log;
        EXPECT_EQ(Port_PakAuto(c.mode), c.next);
        std::string text = log.text();
        EXPECT_EQ(std::string(CallTrace_Text()), c.trace);
        if (*c.line) EXPECT_EQ(CountOf(text, c.line), 1u) << text;
        EXPECT_EQ(Port_Rds16(&gRequestedScene), c.raceScene ? 2 : -1);
        // Modes 3 to 14 are the pak screens, and each of them has to use up both requests, even
        // when the pak could not be opened, or the same request would be answered again later.
        bool handled = c.mode >= 3 && c.mode <= 14;
        if (handled) {
            EXPECT_EQ(Port_Rd8(&gPakLoadRequest), 0);
            EXPECT_EQ(Port_Rd8(&gPakSaveRequest), 0);
        }
    }
}

// Without the pak screens nothing on the screen says that the pak could not
// keep the save: the log says it once per cause, in words.
TEST_F(PakAuto, APakThatCannotKeepTheSaveIsToldOncePerCause) {
    // The rows depend on their order, as the hook is not reset between them. The full pak is told
    // when the load tries to make the note, so the same cause met by a save two rows on stays
    // silent, while error 4 is new and gets its line.
    struct Case {
        const char* what;
        u8 load, save;
        s32 openError, saveError;
        const char* line;  // null: no line
    } cases[] = {
        {"a pak that loads", 1, 0, 5, 0, nullptr},
        {"no pak (unreadable image)", 1, 0, 1, 0, "controller 1 has no Controller Pak"},
        {"the same again", 1, 0, 1, 0, nullptr},
        {"a full pak", 1, 0, 5, 7, "the Controller Pak is full: no room for the save note (7)"},
        {"a full pak when saving", 0, 1, 5, 7, nullptr},
        {"an image that cannot be written", 0, 1, 5, 4, "could not be written to disk (4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gScriptedPak.openError = c.openError;
        gScriptedPak.saveError = c.saveError;
        gSaveFileNo = -1;
        gPakLoadRequest = c.load;
        gPakSaveRequest = c.save;
        LogCapture log;
        EXPECT_EQ(Port_PakAuto(9), 25);
        std::string text = log.text();
        // The common beginning of the message is counted, so a row without a line also fails if
        // some other cause is told.
        EXPECT_EQ(CountOf(text, "pak: this session's records and saves will not be kept: "), c.line ? 1u : 0u)
            << text;
        if (c.line) EXPECT_EQ(CountOf(text, c.line), 1u) << text;
    }
}

TEST_F(PakAuto, PakScreensOnAndReentryPassTheModeUnchanged) {
    // With the screens on the hook must neither touch the pak nor use up the request, because the
    // game's own screens still need it.
    gPortConfig.pakScreens = 1;
    gPakLoadRequest = 1;
    EXPECT_EQ(Port_PakAuto(9), 9);
    EXPECT_EQ(Port_PakAuto(15), 15);
    EXPECT_EQ(std::string(CallTrace_Text()), "");
    EXPECT_EQ(Port_Rd8(&gPakLoadRequest), 1);

    // A pak routine requesting a mode of its own meets the guard.
    gPortConfig.pakScreens = 0;
    // The scripted pak calls Port_PakAuto with mode 9 from inside a pak routine. The inner call
    // gets 9 back unchanged, so it cannot start a second round of pak work, while the outer call
    // still finishes with 25.
    gScriptedPak.reenterMode = 9;
    EXPECT_EQ(Port_PakAuto(9), 25);
    EXPECT_EQ(gScriptedPak.reenterResult, 9);
}

TEST_F(PakAuto, ARefusedNoteKeepsItsRequestAndShowsThePakScreensUntilTheTitle) {
    struct Case {
        const char* what;
        u8 load, save;
        s32 openNote, loadError, writeError;
        const char* trace;
    };
    const Case cases[] = {
        {"refused load", 1, 0, 2, 6, 0, "Pak_Open Pak_LoadSave"},
        {"refused save", 0, 1, 2, 0, 6, "Pak_Open Pak_WriteSave"},
    };
    for (const Case& c : cases) {
        // Either mode 25 or mode 46 ends the wait for the pak screens, so every refusal is run
        // once with each. The scripted errors are set again each time, since the end of a round
        // clears them.
        for (s16 end : {s16(25), s16(46)}) {
            SCOPED_TRACE(c.what);
            CallTrace_Clear();
            gScriptedPak.openNote = c.openNote;
            gScriptedPak.loadError = c.loadError;
            gScriptedPak.writeError = c.writeError;
            gPakLoadRequest = c.load;
            gPakSaveRequest = c.save;
            gCreditsPending = 0;
            LogCapture log;
            // Mode 11 was requested, but 9 comes back: the player is sent to the pak screen that
            // asks, with the request still set for it to act on.
            EXPECT_EQ(Port_PakAuto(11), 9);
            EXPECT_EQ(CountOf(log.text(), "pak: the save note is kept; the pak screens ask what to do"), 1u);
            EXPECT_EQ(std::string(CallTrace_Text()), c.trace);
            EXPECT_EQ(Port_Rd8(&gPakLoadRequest), c.load) << "the request stays";
            EXPECT_EQ(Port_Rd8(&gPakSaveRequest), c.save);
            // The screens run: every mode passes, the pak is not touched again.
            CallTrace_Clear();
            // Mode 11, which gave 9 a moment ago, now passes unchanged like the others. Were the
            // hook to answer here, it would meet the same refusal and send the player back to 9
            // again and again.
            for (s16 m : {s16(9), s16(10), s16(11), s16(15), s16(8)}) EXPECT_EQ(Port_PakAuto(m), m);
            EXPECT_EQ(Port_PakAuto(end), end);
            EXPECT_EQ(std::string(CallTrace_Text()), "");
            // After the title or the credits the shortcut answers again.
            gScriptedPak.loadError = 0;
            gScriptedPak.writeError = 0;
            // The request kept since the refusal is served now that the scripted errors are gone,
            // and only then are both flags cleared.
            EXPECT_EQ(Port_PakAuto(11), 25);
            EXPECT_EQ(Port_Rd8(&gPakLoadRequest), 0);
            EXPECT_EQ(Port_Rd8(&gPakSaveRequest), 0);
        }
    }
}

}  // namespace
