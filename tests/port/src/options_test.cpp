// The option pages: value names, stepping with wrap, the derived window
// settings, binding rows, the input hold and the once-only apply hand-over.
#include <gtest/gtest.h>
#include <SDL.h>

#include <string>
#include <thread>

#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/options.h"
#include "port/src/shadow.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/port/src/temp_folder.h"

// The renderer and the settings file are counted, not run; the thread of
// the last save is noted.
static int sVideoApplies, sSaves;
// Compared with the test's own thread, which plays the host main thread.
static std::thread::id sSaver;
// The linker's --wrap option sends calls of a symbol to __wrap_ plus its name, here the mangled
// C++ name; extern "C" keeps that from being mangled again. Renaming either function or changing
// its parameters changes the mangled name, so the wrapper and the link option must change with it.
extern "C" void __wrap__Z23Port_VideoApplySettingsv() { sVideoApplies++; }
extern "C" void __wrap__Z15Port_ConfigSavev() {
    sSaves++;
    sSaver = std::this_thread::get_id();
}

namespace {

// Page numbers in the order the option pages have; the two binding pages come last, which the test
// p >= kKeys relies on.
enum { kVideo, kSound, kControls, kGame, kKeys, kPad };

// Looks a row up by its label, so that tests do not depend on row numbers. An unknown label fails
// the test but still returns row 0, so the caller goes on with a valid row.
int RowOf(int page, const char* label) {
    for (int i = 0; i < Port_OptCount(page); i++)
        if (std::string(Port_OptLabel(page, i)) == label) return i;
    ADD_FAILURE() << "no row " << label;
    return 0;
}

class Options : public GameMemory {
protected:
    // The settings are reset to the empty temporary folder before they are loaded, so no earlier
    // test's values remain. The counters are cleared last, so a save made during the set-up is not
    // counted.
    void SetUp() override {
        GameMemory::SetUp();
        Port_ConfigReset(dir.path().c_str());
        Port_ConfigLoad();
        Port_InputTestReset();
        Port_OptTestReset();
        sVideoApplies = sSaves = 0;
    }
    // The menu and input state outlives the fixture, so an open menu or a waiting capture is
    // cleared for the next test.
    void TearDown() override {
        Port_OptTestReset();
        Port_InputTestReset();
    }
    TempFolder dir;
};

TEST_F(Options, PagesAndTheirRows) {
    ASSERT_EQ(Port_OptPages(), 6);
    const char* names[] = {"video", "sound", "controls", "game", "keys", "pad"};
    // A binding page has 19 rows: 18 bindings, 0 to 17, and "reset all" as row 18.
    const int rows[] = {16, 2, 10, 3, 19, 19};
    for (int p = 0; p < 6; p++) {
        EXPECT_STREQ(Port_OptPageName(p), names[p]);
        EXPECT_EQ(Port_OptCount(p), rows[p]) << names[p];
        EXPECT_EQ(Port_OptIsBindPage(p), p >= kKeys) << names[p];
    }
    EXPECT_STREQ(Port_OptLabel(kKeys, 18), "reset all");
    EXPECT_STREQ(Port_OptLabel(kPad, 0), Port_InputLabel(0));
    EXPECT_EQ(Port_OptNeedsRestart(kVideo, RowOf(kVideo, "anisotropy")), 1);
    EXPECT_EQ(Port_OptNeedsRestart(kVideo, RowOf(kVideo, "vsync")), 0);
    EXPECT_EQ(Port_OptNeedsRestart(kSound, RowOf(kSound, "audio delay")), 1);
    EXPECT_EQ(Port_OptNeedsRestart(kKeys, 0), 0);
}

// A value the list does not hold counts as the nearest listed one below it, for the name and for
// the step: a frame limit of 50 shows "40" and steps up to 60, and 1000 shows "240" and steps down
// to 165. The order is the list's, not the numbers': vsync goes from -1 to 2 and then to 0.
TEST_F(Options, ValueNamesAndStepping) {
    struct Case {
        int page;
        const char* row;
        s32 PortConfig::*field;
        s32 value;
        const char* shown;
        int dir;
        s32 after;
    } cases[] = {
        {kVideo, "vsync", &PortConfig::vsync, -1, "adaptive", +1, 2},
        {kVideo, "vsync", &PortConfig::vsync, 2, "VRR", +1, 0},        // last wraps to first
        {kVideo, "vsync", &PortConfig::vsync, 0, "off", -1, 2},        // first wraps to last
        {kVideo, "frame limit", &PortConfig::maxFps, 50, "40", +1, 60},  // not listed: the one below
        {kVideo, "frame limit", &PortConfig::maxFps, 240, "240", +1, 0},
        {kVideo, "frame limit", &PortConfig::maxFps, 1000, "240", -1, 165},
        {kVideo, "anti-aliasing", &PortConfig::msaa, 0, "off", -1, 8},  // none below: the first
        {kVideo, "3d resolution", &PortConfig::internalHeight, 240, "240 - n64", +1, 480},
        {kSound, "master volume", &PortConfig::volume, 100, "100%", +1, 0},
        {kSound, "master volume", &PortConfig::volume, 55, "50%", +1, 60},
        {kControls, "stick range", &PortConfig::stickRange, 80, "80 - n64", -1, 75},
        {kControls, "controller paks", &PortConfig::pakOnAllPorts, 1, "every player", +1, 0},
        {kControls, "keyboard drives", &PortConfig::keyboardPlayer, 0, "nobody", -1, 4},
        {kGame, "double field", &PortConfig::doubleField, 0, "off", +1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.value));
        // Every case stores its own starting value first, so none depends on the step before it.
        gPortConfig.*c.field = c.value;
        int row = RowOf(c.page, c.row);
        EXPECT_STREQ(Port_OptValue(c.page, row), c.shown);
        Port_OptChange(c.page, row, c.dir);
        EXPECT_EQ(gPortConfig.*c.field, c.after);
    }
}

// Some rows stand for several settings at once: the size for width and height, the display for
// fullscreen and fullscreenExclusive, the screen shape for widescreen and stretch. Stepping one
// must leave the settings behind the others alone.
TEST_F(Options, WindowChoicesFollowTheSettings) {
    gPortConfig.windowWidth = 1000;
    gPortConfig.windowHeight = 700;
    gPortConfig.fullscreen = 1;
    gPortConfig.fullscreenExclusive = 1;
    gPortConfig.widescreen = 1;
    gPortConfig.stretch = 0;
    Port_OptSetOpen(1);
    int size = RowOf(kVideo, "window size");
    // 1000x700 is not in the list; the row only shows 960x720 for it, and the stored size stays.
    EXPECT_STREQ(Port_OptValue(kVideo, size), "960x720");
    EXPECT_STREQ(Port_OptValue(kVideo, RowOf(kVideo, "display")), "exclusive");
    EXPECT_STREQ(Port_OptValue(kVideo, RowOf(kVideo, "screen shape")), "widescreen");

    // A change elsewhere keeps a window size the list does not hold.
    Port_OptChange(kSound, RowOf(kSound, "master volume"), +1);
    EXPECT_EQ(gPortConfig.windowWidth, 1000);
    EXPECT_EQ(gPortConfig.windowHeight, 700);

    // The step starts from the entry shown, 960x720, and so lands on 1280x720.
    Port_OptChange(kVideo, size, +1);
    EXPECT_EQ(gPortConfig.windowWidth, 1280);
    EXPECT_EQ(gPortConfig.windowHeight, 720);
    EXPECT_EQ(gPortConfig.fullscreen, 1);
    EXPECT_EQ(gPortConfig.fullscreenExclusive, 1);
    EXPECT_EQ(gPortConfig.widescreen, 1);

    // A fullscreen toggle made while the menu is open stands at the next step.
    gPortConfig.fullscreen = 0;
    gPortConfig.fullscreenExclusive = 0;
    // From "widescreen" the next shape sets stretch and clears widescreen. The display choice read
    // when the menu opened must not be written back over the toggle.
    Port_OptChange(kVideo, RowOf(kVideo, "screen shape"), +1);
    EXPECT_EQ(gPortConfig.fullscreen, 0);
    EXPECT_EQ(gPortConfig.stretch, 1);
    EXPECT_EQ(gPortConfig.widescreen, 0);

    // The size at the top of the list wraps to the first.
    gPortConfig.windowWidth = 2560;
    gPortConfig.windowHeight = 1440;
    Port_OptChange(kVideo, size, +1);
    EXPECT_EQ(gPortConfig.windowWidth, 960);
}

// Commas between bindings are shown as slashes, an empty binding as a dash, and the text is cut at
// 47 characters: 46 digits and a comma just fit, while 49 digits lose the last two.
TEST_F(Options, BindingRowText) {
    struct Case {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"x,b", "x/b"},
        {"", "-"},
        {"0123456789012345678901234567890123456789012345,", "0123456789012345678901234567890123456789012345/"},  // 47
        {"0123456789012345678901234567890123456789012345678", "01234567890123456789012345678901234567890123456"},
    };
    for (const Case& c : cases) {
        Port_IniSet("gamepad", "b", c.stored);
        EXPECT_STREQ(Port_OptValue(kPad, 1), c.shown) << c.stored;
    }
    // "reset all" is an action and has no value to show.
    EXPECT_STREQ(Port_OptValue(kPad, 18), "");
}

// On a binding row the direction picks the action: -1 restores the default, +1 waits for the next
// key or button.
TEST_F(Options, KeysPageCaptureAndReset) {
    Port_IniSet("keyboard", "a", "Q");
    Port_OptChange(kKeys, 0, -1);  // left: the default back
    EXPECT_STREQ(Port_OptValue(kKeys, 0), "X");
    EXPECT_EQ(sSaves, 0) << "the host main thread saves";
    Port_OptionsApplyPending();
    EXPECT_EQ(sSaves, 1);

    Port_OptChange(kKeys, 0, +1);  // A: capture the next key
    EXPECT_TRUE(Port_OptCapturing());
    EXPECT_STREQ(Port_OptValue(kKeys, 0), "press a key");
    // Only the row being captured shows the prompt.
    EXPECT_STRNE(Port_OptValue(kKeys, 1), "press a key");
    // Ends the waiting capture, so that the one on the pad page starts afresh.
    Port_InputTestReset();

    Port_OptChange(kPad, 0, +1);
    EXPECT_STREQ(Port_OptValue(kPad, 0), "press a button");
    Port_InputTestReset();

    Port_IniSet("keyboard", "b", "Q");
    Port_IniSet("keyboard", "start", "W");
    // Here -1 triggers "reset all"; the next test does it with +1, so either direction works.
    Port_OptChange(kKeys, 18, -1);
    EXPECT_STREQ(Port_OptValue(kKeys, 1), "C");
    EXPECT_STREQ(Port_OptValue(kKeys, 3), "Return");
}

// "reset all" on either binding page, taken on a game thread, writes nothing
// there: the file is saved once, by the apply call of the host main thread.
TEST_F(Options, ResetAllIsSavedOnceByTheHostMainThread) {
    for (int page : {kKeys, kPad}) {
        const char* section = page == kKeys ? "keyboard" : "gamepad";
        SCOPED_TRACE(section);
        // In the order of the rows, so that keys[i] names the row that failed.
        const char* keys[] = {"a", "b", "z", "start", "l", "r", "dpad_up", "dpad_down", "dpad_left",
                              "dpad_right", "c_up", "c_down", "c_left", "c_right", "stick_up", "stick_down",
                              "stick_left", "stick_right"};
        // "Q" is no row's default, so a binding the reset passed over would still show it.
        for (const char* k : keys) Port_IniSet(section, k, "Q");
        sSaves = 0;
        // A default id belongs to no thread, so a save noted in the other round cannot satisfy the
        // check below.
        sSaver = {};
        // The change runs on the game's side and only leaves a request; the count must still be 0
        // when it returns.
        RunOnGameStack([&] { Port_OptChange(page, 18, +1); });
        EXPECT_EQ(sSaves, 0);
        for (int i = 0; i < 18; i++) EXPECT_STRNE(Port_OptValue(page, i), "Q") << keys[i];
        EXPECT_STREQ(Port_OptValue(page, 3), page == kKeys ? "Return" : "start");
        Port_OptionsApplyPending();
        // The first call takes the request, so the second finds nothing to save.
        Port_OptionsApplyPending();
        EXPECT_EQ(sSaves, 1);
        EXPECT_EQ(sSaver, std::this_thread::get_id());
    }
}

// The hold keeps the press that closes the menu from reaching the game. Once closed, it lasts
// while the buttons passed in are not 0: 0xC000 (A and B) and 0x8000 (A) are held, and the first 0
// ends it. The query itself changes the state, so the order of these calls matters.
TEST_F(Options, ClosingHoldsTheGameUntilEveryButtonIsReleased) {
    EXPECT_FALSE(Port_OptHoldsInput(0x8000));
    Port_OptSetOpen(1);
    EXPECT_TRUE(Port_OptHoldsInput(0));
    Port_OptSetOpen(0);  // B pressed while A is held
    EXPECT_TRUE(Port_OptHoldsInput(0xC000));
    EXPECT_TRUE(Port_OptHoldsInput(0x8000));
    EXPECT_FALSE(Port_OptHoldsInput(0));
    EXPECT_FALSE(Port_OptHoldsInput(0x8000));  // the hold ended
    Port_OptSetOpen(0);                         // closing a closed menu holds nothing
    EXPECT_FALSE(Port_OptHoldsInput(0x8000));
}

TEST_F(Options, MenuPadComesFromGameMemory) {
    auto* pad = reinterpret_cast<OSContPad*>(uintptr_t(0x80200000));
    Port_Wr16(&pad->button, 0x1234);
    // -70 is stored as the byte 186 and has to come back with its sign.
    Port_Wr8(&pad->stick_x, u8(-70));
    Port_Wr8(&pad->stick_y, 33);
    // Port_OptMenuPad takes no pad, so it has to be told of this one first.
    Port_InputNoteMenuPad(pad);
    u16 b;
    s8 x, y;
    Port_OptMenuPad(&b, &x, &y);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(x, -70);
    EXPECT_EQ(y, 33);
}

// Changes made before an apply call are gathered: two video rows stepped give one renderer apply
// and one save, and the second call does nothing.
TEST_F(Options, EachRequestIsAppliedOnce) {
    Port_OptChange(kVideo, RowOf(kVideo, "vsync"), +1);
    Port_OptChange(kVideo, RowOf(kVideo, "anti-aliasing"), +1);
    Port_OptionsApplyPending();
    Port_OptionsApplyPending();
    EXPECT_EQ(sVideoApplies, 1);
    EXPECT_EQ(sSaves, 1);

    // A row without the video flag only saves.
    Port_OptChange(kSound, RowOf(kSound, "master volume"), +1);
    // The counts run on from above: saves go from 1 to 2, video applies stay at 1.
    Port_OptionsApplyPending();
    EXPECT_EQ(sVideoApplies, 1);
    EXPECT_EQ(sSaves, 2);
}

}  // namespace
