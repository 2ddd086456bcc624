// The in-game PC options menu over a synthetic game record, UI object and a
// two-glyph 16-bit font: its words, its input and its open state.
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "game/core/game.h"
#include "game/core/ui.h"
#include "port/fast3d/gfx_pc.h"
#include "port/game/pcmenu.h"
#include "port/src/config.h"
#include "port/src/input.h"
#include "port/src/options.h"
#include "port/src/os_hw.h"
#include "port/src/shadow.h"
#include "tests/game/audio/world_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_memory.h"
#include "tests/kit/game_thread.h"
#include "tests/port/src/temp_folder.h"

// The settings file is not written: each save is counted and its thread noted.
static int sSaves;
static std::thread::id sSaver;
extern "C" void __wrap__Z15Port_ConfigSavev() {
    sSaves++;
    sSaver = std::this_thread::get_id();
}

namespace {

constexpr u32 kFont = 0x80300000, kWidths = 0x80300100, kMap = 0x80300200, kTex = 0x80300400;
constexpr u32 kList = 0x80310000, kPad = 0x80320000;
enum : u16 { kA = 0x8000, kB = 0x4000, kZ = 0x2000, kDown = 0x0400, kL = 0x0020, kR = 0x0010 };
enum { kKeysPage = 4 };

struct Cmd {
    u32 w0, w1;
    bool operator==(const Cmd&) const = default;
};

class PcMenu : public GameMemory {
protected:
    void SetUp() override {
        GameMemory::SetUp();
        worldkit::PlantWorld();
        Port_ConfigReset(dir.path().c_str());
        Port_ConfigLoad();
        Port_InputTestReset();
        Port_OptTestReset();
        Port_PcMenuTestReset();
        Port_Wr32(reinterpret_cast<void*>(uintptr_t(GameAddr::gGame)), GameAddr::sGameRecord);
        Port_Wr32(reinterpret_cast<void*>(uintptr_t(GameAddr::gUi)), GameAddr::sUiObj);
        Mode(19);
        // Glyph "A" 5 wide, "B" 7 wide, 8 high, a sheet 4 texels wide: B
        // starts on the second sheet row.
        Port_Wr8(reinterpret_cast<u8*>(uintptr_t(kWidths)), 5);
        Port_Wr8(reinterpret_cast<u8*>(uintptr_t(kWidths + 1)), 7);
        Port_Wr8(reinterpret_cast<u8*>(uintptr_t(kMap)), 'A');
        Port_Wr8(reinterpret_cast<u8*>(uintptr_t(kMap + 1)), 'B');
        FontData* f = Font();
        Port_Wr32(&f->widths, kWidths);
        Port_Wr8(&f->height, 8);
        Port_Wr8(&f->fmt, 0);
        Port_Wr8(&f->siz, 2);
        Port_Wr32(&f->tex, kTex);
        Port_Wr16(&f->perRow, 4);
        Port_Wr8(&f->numChars, 2);
        Port_Wr32(&f->map, kMap);
        Port_Wr32(&UiObj()->texts[0].font, kFont);
        Port_Wr16(&UiObj()->textCount, 1);
        CallTrace_Clear();
        Pad(0);
        sSaves = 0;
    }
    void TearDown() override {
        Port_OptTestReset();
        Port_InputTestReset();
    }
    static FontData* Font() { return reinterpret_cast<FontData*>(uintptr_t(kFont)); }
    static Ui* UiObj() { return reinterpret_cast<Ui*>(uintptr_t(GameAddr::sUiObj)); }
    static void Mode(s16 m) { Port_Wr16(&sGameRecord.mode, u16(m)); }
    static void Pad(u16 buttons, s8 x = 0, s8 y = 0) {
        auto* p = reinterpret_cast<OSContPad*>(uintptr_t(kPad));
        Port_Wr16(&p->button, buttons);
        Port_Wr8(&p->stick_x, u8(x));
        Port_Wr8(&p->stick_y, u8(y));
        Port_InputNoteMenuPad(p);
    }
    // One frame: the words appended to the frame's list, and the menu's own.
    std::vector<Cmd> Frame(std::vector<Cmd>* appended = nullptr) {
        Gfx* end = nullptr;
        RunOnGameStack([&] { end = Port_PcMenuDraw(reinterpret_cast<Gfx*>(uintptr_t(kList))); });
        if (appended) {
            appended->clear();
            for (Gfx* g = reinterpret_cast<Gfx*>(uintptr_t(kList)); g < end; g++)
                appended->push_back({Port_Rd32(&g->w0), Port_Rd32(&g->w1)});
        }
        std::vector<Cmd> out;
        const Gfx* m = Port_PcMenuLastList();
        for (; m && m->w0 != 0xDF000000; m++) out.push_back({m->w0, m->w1});
        return out;
    }
    static int Count(const std::vector<Cmd>& l, Cmd c) { return int(std::count(l.begin(), l.end(), c)); }
    static int CountOp(const std::vector<Cmd>& l, u8 op) {
        int n = 0;
        for (const Cmd& c : l) n += (c.w0 >> 24) == op;
        return n;
    }
    static bool Has(const std::vector<Cmd>& l, const std::vector<Cmd>& seq) {
        return std::search(l.begin(), l.end(), seq.begin(), seq.end()) != l.end();
    }
    // Opens the menu with a new R press.
    void Open() {
        Pad(kR);
        Frame();
        Pad(0);
        Frame();
        ASSERT_TRUE(Port_OptIsOpen());
    }
    static int Sel() {
        int p, s, t;
        Port_PcMenuTestState(&p, &s, &t);
        return s;
    }
    static int Page() {
        int p, s, t;
        Port_PcMenuTestState(&p, &s, &t);
        return p;
    }
    // A press and release of menu buttons, one frame each.
    void Tap(u16 buttons) {
        Pad(buttons);
        Frame();
        Pad(0);
        Frame();
    }
    // Open on the keys page: L from the first page to the last (pad), then keys.
    void OpenOnTheKeysPage() {
        Open();
        Tap(kL);
        Tap(kL);
        ASSERT_EQ(Page(), kKeysPage);
    }
    TempFolder dir;
};

TEST_F(PcMenu, HintOnTheMainMenu) {
    std::vector<Cmd> appended;
    std::vector<Cmd> l = Frame(&appended);
    ASSERT_EQ(appended.size(), 1u);
    EXPECT_EQ(appended[0].w0, 0xDE000000u);
    EXPECT_EQ(appended[0].w1, u32(uintptr_t(Port_PcMenuLastList())));
    // "press r-button for pc options": 28 unknown characters of 4 and one
    // "b" of 7 make 119, so x = 160 - 59; y 222 on the main menu.
    std::vector<Cmd> textSetup = {{0xE7000000, 0},          {0xE3000A01, 0},          {0xE3001001, 0},
                                  {0xE3001201, 0},          {0xE3000C00, 0},          {0xE200001C, 0x0F0A4000},
                                  {0xFC119623, 0xFF2FFFFF}, {0xFA000000, 0x000000C0}};
    EXPECT_TRUE(std::equal(textSetup.begin(), textSetup.end(), l.begin()));
    // The shadow's "b" at x 102 + 8 x 4, y 223: its sheet row is the second
    // (5 texels in, 4 per row: column 1, offset 1 + 4 x 8 = 33 texels).
    std::vector<Cmd> glyph = {{0xFD100003, kTex + 66},     {0xF5101200, 0x07080200}, {0xE6000000, 0},
                              {0xF4000000, 0x07080080},    {0xE7000000, 0},          {0xF5101200, 0x00080200},
                              {0xF2000000, 0x00080080},    {0xE423439C, 0x0021837C}, {0xE1000000, 0},
                              {0xF1000000, 0x04000400}};
    EXPECT_TRUE(Has(l, glyph));
    EXPECT_EQ(Count(l, {0xFA000000, 0xFFEE00FF}), 1);
    EXPECT_EQ(CountOp(l, 0xE4), 2) << "one glyph known, drawn with its shadow";

    Mode(32);  // options: 8 higher
    l = Frame();
    EXPECT_EQ(Count(l, {0xE423437C, 0x0021835C}), 1) << "the shadow's glyph at y 215";
    EXPECT_EQ(gfx_scene_hidden.load(), 1u);
}

TEST_F(PcMenu, OpeningFrame) {
    Pad(kR);
    std::vector<Cmd> l = Frame();
    ASSERT_TRUE(Port_OptIsOpen());
    EXPECT_NE(worldkit::Requests().find("36/0@"), std::string::npos) << "the opening sound, kind 6";
    // The panel, three times.
    EXPECT_EQ(Count(l, {0xFA000000, 0x060C20C0}), 3);
    EXPECT_EQ(Count(l, {0xF6000000 | (298 * 4) << 12 | 230 * 4, (22 * 4) << 12 | 82 * 4}), 3);
    // The separator.
    EXPECT_EQ(Count(l, {0xF6000000 | (292 * 4) << 12 | 102 * 4, (28 * 4) << 12 | 101 * 4}), 1);
    // Page names: the current one yellow, five green; seven rows: one yellow
    // label and value, six green labels, six white values; the footer.
    EXPECT_EQ(Count(l, {0xFA000000, 0xFFE628FF}), 1 + 2);
    EXPECT_EQ(Count(l, {0xFA000000, 0x2EB043FF}), 5 + 6);
    EXPECT_EQ(Count(l, {0xFA000000, 0xF0F0F0FF}), 6);
    // The video page has 16 rows: a down arrow (x 166: rows 163-170 ... 166-167), no up arrow.
    EXPECT_EQ(Count(l, {0xF6000000 | (170 * 4) << 12 | 201 * 4, (163 * 4) << 12 | 200 * 4}), 1);
    EXPECT_EQ(Count(l, {0xF6000000 | (167 * 4) << 12 | 204 * 4, (166 * 4) << 12 | 203 * 4}), 1);
    EXPECT_EQ(Count(l, {0xF6000000 | (155 * 4) << 12 | 201 * 4, (154 * 4) << 12 | 200 * 4}), 0);
}

TEST_F(PcMenu, InputSteps) {
    Open();
    // The stick stands in for the D-pad beyond 50.
    struct Case {
        s8 y;
        int moved;
    } sticks[] = {{-50, 0}, {-51, 1}, {50, 0}, {51, -1}};
    for (const Case& c : sticks) {
        int before = Sel();
        Pad(0, 0, c.y);
        Frame();
        int delta = (Sel() - before + 16) % 16;
        EXPECT_EQ(delta == 15 ? -1 : delta, c.moved) << int(c.y);
        Pad(0);
        Frame();
    }
    // Held D-down: one step at the press, then at the 18th repeated frame and every 4th.
    int sel = Sel();
    std::vector<int> steps;
    for (int frame = 0; frame <= 27; frame++) {
        Pad(kDown);
        Frame();
        if (Sel() != sel) steps.push_back(frame);
        sel = Sel();
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 18, 22, 26}));
    Pad(0);
    Frame();
    // R and Z to the next page, L to the previous, wrapping.
    struct PageCase {
        u16 button;
        int page;
    } pages[] = {{kR, 1}, {kZ, 2}, {kL, 1}, {kL, 0}, {kL, 5}, {kR, 0}};
    for (const PageCase& c : pages) {
        Pad(c.button);
        Frame();
        Pad(0);
        Frame();
        int p, s, t;
        Port_PcMenuTestState(&p, &s, &t);
        EXPECT_EQ(p, c.page);
        EXPECT_EQ(s, 0);
    }
}

TEST_F(PcMenu, ScrollKeepsTheSelectionVisible) {
    Open();
    Pad(kL);  // the pad page: 19 rows
    Frame();
    Pad(0);
    Frame();
    for (int k = 0; k < 7; k++) {
        Pad(kDown);
        Frame();
        Pad(0);
        Frame();
    }
    int p, s, t;
    Port_PcMenuTestState(&p, &s, &t);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(t, 1);
    std::vector<Cmd> l = Frame();
    EXPECT_EQ(Count(l, {0xF6000000 | (155 * 4) << 12 | 201 * 4, (154 * 4) << 12 | 200 * 4}), 1) << "up arrow";
    EXPECT_EQ(Count(l, {0xF6000000 | (170 * 4) << 12 | 201 * 4, (163 * 4) << 12 | 200 * 4}), 1) << "down arrow";
    // Up, wrapping from the first row to the last.
    for (int k = 0; k < 8; k++) {
        Pad(0, 0, 127);
        Frame();
        Pad(0);
        Frame();
    }
    Port_PcMenuTestState(&p, &s, &t);
    EXPECT_EQ(s, 18);
    EXPECT_EQ(t, 12);
    l = Frame();
    EXPECT_EQ(Count(l, {0xF6000000 | (170 * 4) << 12 | 201 * 4, (163 * 4) << 12 | 200 * 4}), 0);
}

TEST_F(PcMenu, BClosesAndHoldsTheGame) {
    Open();
    CallTrace_Clear();
    worldkit::PlantWorld();
    Pad(kB | kA);
    std::vector<Cmd> appended;
    Frame(&appended);
    EXPECT_FALSE(Port_OptIsOpen());
    EXPECT_TRUE(appended.empty()) << "nothing drawn on the closing frame";
    EXPECT_NE(worldkit::Requests().find("38/0@"), std::string::npos) << "the closing sound, kind 5";
    EXPECT_TRUE(Port_OptHoldsInput(kA));
    EXPECT_FALSE(Port_OptHoldsInput(0));
}

TEST_F(PcMenu, LeavingTheScreensOrLosingTheFontCloses) {
    Open();
    Mode(26);
    std::vector<Cmd> appended;
    Frame(&appended);
    EXPECT_FALSE(Port_OptIsOpen());
    EXPECT_TRUE(appended.empty());

    Mode(19);
    Open();
    Port_Wr16(&Font()->perRow, 0);  // still a font: it draws no glyph
    std::vector<Cmd> l = Frame();
    EXPECT_EQ(CountOp(l, 0xE4), 0);
    EXPECT_TRUE(Port_OptIsOpen());
    Port_Wr8(&Font()->siz, 1);  // 8-bit texels: no usable font
    Frame(&appended);
    EXPECT_FALSE(Port_OptIsOpen());
    EXPECT_TRUE(appended.empty());
}

// "reset all" on the keys page, taken in the game's frame: no save there,
// and one save when the host main thread applies the request.
TEST_F(PcMenu, ResetAllOnTheKeysPageIsSavedOnceByTheHostMainThread) {
    const char* keys[] = {"a", "b", "z", "start", "l", "r", "dpad_up", "dpad_down", "dpad_left",
                          "dpad_right", "c_up", "c_down", "c_left", "c_right", "stick_up", "stick_down",
                          "stick_left", "stick_right"};
    for (const char* k : keys) Port_IniSet("keyboard", k, "Q");
    OpenOnTheKeysPage();
    Pad(0, 0, 127);  // up from the first row: "reset all", the last
    Frame();
    Pad(0);
    Frame();
    ASSERT_EQ(Sel(), 18);
    Tap(kA);
    EXPECT_EQ(sSaves, 0) << "no file written in the game's frame";
    for (int i = 0; i < 18; i++) EXPECT_STRNE(Port_InputBinding(0, i), "Q") << keys[i];
    Port_OptionsApplyPending();
    EXPECT_EQ(sSaves, 1);
    EXPECT_EQ(sSaver, std::this_thread::get_id());
    Port_OptionsApplyPending();
    EXPECT_EQ(sSaves, 1);
}

// After a capture the menu reads nothing until controller 1 lets go of every
// button and both stick axes come back within 29 of the centre: a capture
// ended (here by Escape) with the stick at 30 still waits.
TEST_F(PcMenu, AfterACaptureTheMenuWaitsForTheSticksRestBand) {
    struct Case {
        s8 x, y;
        bool waits;
    } cases[] = {{30, 0, true},  {29, 0, false},  {-30, 0, true},  {-29, 0, false},
                 {0, 30, true},  {0, 29, false},  {0, -30, true},  {0, -29, false}};
    OpenOnTheKeysPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x) << "," << int(c.y));
        Tap(kA);  // a capture of the selected row
        ASSERT_TRUE(Port_OptCapturing());
        SDL_Event esc{};
        esc.type = SDL_KEYDOWN;
        esc.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
        Port_InputCaptureEvent(&esc);
        ASSERT_FALSE(Port_OptCapturing());
        Pad(0, c.x, c.y);
        Frame();
        int sel = Sel();
        Pad(kDown, c.x, c.y);
        Frame();
        EXPECT_EQ(Sel() != sel, !c.waits) << "D-down acted on";
        Pad(0);  // released and centred: the wait ends
        Frame();
        Frame();
    }
}

// Controller 1 as the program reads it: the keyboard through the host input
// into the pads (osContGetReadData notes the menu's copy on the way), then
// the menu's frame.
class PcMenuKeyboard : public PcMenu {
protected:
    void SetUp() override {
        PcMenu::SetUp();
        for (const char* v : {"GMOR_TAP", "GMOR_PRESS", "GMOR_FAKEGAS", "GMOR_FAKERSTICK"}) unsetenv(v);
        gPortConfig.raphnet = 0;
        Port_InputInit();
    }
    static void Key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        Port_InputCaptureEvent(&e);
    }
    void KeyFrame() {
        osContGetReadData(reinterpret_cast<OSContPad*>(uintptr_t(kPad)));
        Frame();
    }
    void TapKey(SDL_Scancode sc) {
        Key(sc, true);
        KeyFrame();
        Key(sc, false);
        KeyFrame();
    }
};

// A key captured while it is also a menu button (X is A, which starts a
// capture; C is B and Return is Start, which close the menu; S is R, which
// turns the page) becomes the row's binding, and the menu does not act on
// it: the key is still down when the capture ends, and the menu waits until
// it is released.
TEST_F(PcMenuKeyboard, ACapturedMenuButtonIsNotActedOn) {
    struct Case {
        SDL_Scancode key;
        const char* name;
        int row;  // captured into another input's row
    } cases[] = {{SDL_SCANCODE_X, "X", 6}, {SDL_SCANCODE_C, "C", 7}, {SDL_SCANCODE_RETURN, "Return", 8},
                 {SDL_SCANCODE_S, "S", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Port_OptTestReset();
        Port_PcMenuTestReset();
        TapKey(SDL_SCANCODE_S);  // R opens
        ASSERT_TRUE(Port_OptIsOpen());
        TapKey(SDL_SCANCODE_A);  // L twice: the keys page
        TapKey(SDL_SCANCODE_A);
        ASSERT_EQ(Page(), kKeysPage);
        for (int k = 0; k < c.row; k++) TapKey(SDL_SCANCODE_G);  // D-down
        ASSERT_EQ(Sel(), c.row);
        TapKey(SDL_SCANCODE_X);  // A: capture
        ASSERT_TRUE(Port_OptCapturing());
        Key(c.key, true);
        EXPECT_FALSE(Port_OptCapturing());
        EXPECT_STREQ(Port_InputBinding(0, c.row), c.name);
        KeyFrame();
        KeyFrame();
        Key(c.key, false);
        KeyFrame();
        KeyFrame();
        EXPECT_TRUE(Port_OptIsOpen());
        EXPECT_FALSE(Port_OptCapturing()) << "no second capture";
        EXPECT_EQ(Page(), kKeysPage);
        EXPECT_EQ(Sel(), c.row);
        EXPECT_STREQ(Port_OptValue(kKeysPage, c.row), c.name);
        Port_InputResetBinding(0, c.row);
        TapKey(SDL_SCANCODE_C);  // B closes, for the next case
        ASSERT_FALSE(Port_OptIsOpen());
        KeyFrame();
    }
}

TEST_F(PcMenu, LongValuesEndInADot) {
    // Glyph "A" 100 wide. Row "a" leaves 144 for its value: "AAAA" (400)
    // becomes "AAA." (304), then "AA." (204), and is never cut shorter.
    Port_Wr8(reinterpret_cast<u8*>(uintptr_t(kWidths)), 100);
    Port_IniSet("keyboard", "a", "AAAA");
    Open();
    for (int k = 0; k < 2; k++) {  // L twice: the keys page
        Pad(kL);
        Frame();
        Pad(0);
        Frame();
    }
    std::vector<Cmd> l = Frame();
    int p, s, t;
    Port_PcMenuTestState(&p, &s, &t);
    ASSERT_EQ(p, 4);
    // Right-aligned at 286: "AA." starts at x 82 on row y 106.
    EXPECT_EQ(Count(l, {0xE42D81C8, 0x001481A8}), 1);
    EXPECT_EQ(Count(l, {0xE4000000 | (282u << 14) | (106 * 4 + 32), (182u << 14) | 106 * 4}), 1);
}

}  // namespace
