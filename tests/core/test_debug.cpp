#include <gtest/gtest.h>

#include <vector>

#include "game/core/debug.h"
#include "game/core/gfxtask.h"
#include "tests/core/core_kit.h"
#include "tests/kit/call_trace.h"
#include "tests/kit/game_thread.h"

namespace {
constexpr u32 kPage = 0x80380000u, kValues = 0x80381000u, kList = 0x80382000u;
constexpr u32 kFont = 0x80383000u, kWidths = 0x80384000u, kIndex = 0x80384100u;
constexpr u32 kImages = 0x80385000u, kFb = 0x80400000u;

class DebugTest : public GameMemory {};
}  // namespace

TEST_F(DebugTest, APageHoldsTwentyItemsAndIgnoresTheRest) {
    DebugMenuPage* p = static_cast<DebugMenuPage*>(At(kPage));
    RunOnGameStack([&] {
        DebugMenu_Init(p);
        for (s32 i = 0; i < 21; i++)
            DebugMenu_AddInt(p, 0x100 + u32(i), static_cast<s32*>(At(kValues + 4 * u32(i))), 0, 9, 0);
        DebugMenu_AddSubmenu(p, 1, p);
        DebugMenu_AddFloat(p, 2, static_cast<f32*>(At(kValues)), 0.5f);
    });
    EXPECT_EQ(Port_Rd32(&p->count), 20u);
    EXPECT_EQ(Port_Rd32(&p->items[19].label), 0x113u);
    EXPECT_EQ(Port_Rd32(&p->items[19].kind), 0u);
    EXPECT_EQ(Port_Rd32(&p->items[19].w16), 9u);
}

TEST_F(DebugTest, MenuStackPushesPopsAndStopsAtTheRoot) {
    DebugMenuPage* root = static_cast<DebugMenuPage*>(At(kPage));
    DebugMenuPage* sub = root + 1;
    u32 after[4] = {};
    RunOnGameStack([&] {
        DebugMenu_Reset(root);
        DebugMenu_Push(sub);
        after[0] = GamePtr<void>::toAddr(DebugMenu_GetCurrent());
        DebugMenu_Pop();
        after[1] = GamePtr<void>::toAddr(DebugMenu_GetCurrent());
        DebugMenu_Pop();  // already at the root: stays
        after[2] = u32(sDebugMenuDepth);
    });
    EXPECT_EQ(after[0], u32(uintptr_t(sub)));
    EXPECT_EQ(after[1], kPage);
    EXPECT_EQ(after[2], 0u);
}

TEST_F(DebugTest, DrawStringSwitchesPaletteAndAdvancesByTheWidthTable) {
    for (u32 c = 0; c < 96; c++) {
        PlantBE8(kWidths + c, 6);
        PlantBE8(kIndex + c, u8(c));
    }
    DebugFont* f = static_cast<DebugFont*>(At(kFont));
    Gfx* end = nullptr;
    RunOnGameStack([&] {
        Font_Init(f, 8, 8, kIndex, kWidths, kImages, 0);
        end = Font_DrawString(f, 0, 0, "A\x01\x05" "B \nC\x02", static_cast<Gfx*>(At(kList)));
    });
    auto cmd = [](u32 i) { return std::vector<u32>{Rd32(kList + 8 * i), Rd32(kList + 8 * i + 4)}; };
    constexpr u32 kFixed = 13, kGlyph = 10;
    EXPECT_EQ(u32(uintptr_t(end)), kList + 8 * (kFixed + 3 * kGlyph)) << "three glyphs drawn";
    // A: palette 0, at 0..8; image of glyph 33 (4 bytes a row, 8 rows).
    EXPECT_EQ(cmd(kFixed), (std::vector<u32>{0xFD480003, kImages + 32 * 33}));
    EXPECT_EQ(cmd(kFixed + 5), (std::vector<u32>{0xF5400200, 0x00000000}));
    EXPECT_EQ(cmd(kFixed + 7), (std::vector<u32>{0xE4020020, 0x00000000}));
    // B: palette 5, at x 6.
    EXPECT_EQ(cmd(kFixed + kGlyph + 5), (std::vector<u32>{0xF5400200, 0x00500000}));
    EXPECT_EQ(cmd(kFixed + kGlyph + 7), (std::vector<u32>{0xE4038020, 0x00018000}));
    // C: the new line returns to x 0 and moves down 9.
    EXPECT_EQ(cmd(kFixed + 2 * kGlyph + 7), (std::vector<u32>{0xE4020044, 0x00000024}));
}

TEST_F(DebugTest, LoadTlutOnlyWithAPalette) {
    DebugFont* f = static_cast<DebugFont*>(At(kFont));
    Gfx* none = nullptr;
    Gfx* with = nullptr;
    RunOnGameStack([&] {
        Font_Init(f, 8, 8, kIndex, kWidths, kImages, 0);
        none = Gfx_LoadTlut(f, static_cast<Gfx*>(At(kList)));
        f->palette = 0x800B0B80;
        with = Gfx_LoadTlut(f, static_cast<Gfx*>(At(kList)));
    });
    EXPECT_EQ(u32(uintptr_t(none)), kList);
    EXPECT_EQ(u32(uintptr_t(with)), kList + 8 * 8);
    EXPECT_EQ(Rd32(kList + 16), 0xFD100000u);
    EXPECT_EQ(Rd32(kList + 20), 0x800B0B80u);
    EXPECT_EQ(Rd32(kList + 48), 0xF0000000u);
    EXPECT_EQ(Rd32(kList + 52), 0x0703C000u);
}

TEST_F(DebugTest, BlitStringCopiesGlyphLinesAndASpaceOnlyAdvances) {
    // Glyphs 0 ('!') and 48 ('Q', the second sheet row): 16 bytes of 0xA1 / 0xB2 per line.
    for (u32 line = 0; line < 11; line++) {
        for (u32 b = 0; b < 16; b++) {
            PlantBE8(GameAddr::kBlitFontSheet + line * 752 + b, 0xA1);
            PlantBE8(GameAddr::kBlitFontSheet + 11 * 752 + line * 752 + 16 + b, 0xB2);
        }
    }
    ViConfig* c = static_cast<ViConfig*>(At(kPage));
    Task* t = static_cast<Task*>(At(kPage + 0x200));
    PlantVideoAndTimerTables();
    RunOnGameStack([&] {
        Video_SetMode(c, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
        Fb_InitContext(t, 0, c, At(kFb), nullptr);
        Font_BlitString(t, 0, 0, "! Q");
    });
    auto px = [](u32 x, u32 y) { return Port_Rd8(At(kFb + 640 * y + 2 * x)); };
    EXPECT_EQ(px(0, 0), 0xA1);
    EXPECT_EQ(px(7, 10), 0xA1);
    EXPECT_EQ(px(0, 11), 0x00) << "a glyph is 11 lines";
    EXPECT_EQ(px(8, 0), 0x00) << "the space copied something";
    EXPECT_EQ(px(16, 0), 0xB2) << "the space did not advance 8 pixels";
    EXPECT_EQ(px(23, 10), 0xB2);
}

// ---- the menu's input, drawing and the assert screen

#include <atomic>
#include <cstring>
#include <ctime>

#include "game/core/debug_menu.h"
#include "game/core/sched.h"
#include "game/core/pads.h"
#include "tests/kit/fake_pads.h"
#include "tests/kit/os_fixture.h"

namespace {
constexpr u32 kSub = kPage + 0x400, kNames = 0x80386000u, kTexts = 0x80386100u;
constexpr u32 kCtx = 0x80387000u, kConfig = 0x80387400u;

}  // namespace

namespace {
// Controller 1 as the host answers the next read (FakePads): the menu and the
// assert screen see it only through the game's own read cycle, which turns
// held buttons into new presses. The latched copy is the frame's; these loops
// never latch, so it stays zero here.
void Pad(s8 x, s8 y, u16 buttons = 0) { FakePads_Set(0, FakePad{true, buttons, x, y, false}); }

// The pads as the game's start-up leaves them, controller 1 plugged in.
void PadsUp() {
    FakePads_Reset();
    Pad(0, 0);
    PlantBE32(GameAddr::gContStartPending, 1);
    PlantBE32(GameAddr::gPadStartPending, 1);
    RunOnGameStack([] { Pad_InitAll(); });
}

// A root page of an integer 0..2 with names, a byte 0..255 (no range), a
// float stepping 0.5 and a submenu of one integer; the current page is root.
class DebugMenuTest : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        CallTrace_Clear();
        PadsUp();
        root = static_cast<DebugMenuPage*>(At(kPage));
        sub = static_cast<DebugMenuPage*>(At(kSub));
        for (u32 i = 0; i < 3; i++) PlantBE32(kNames + 4 * i, kTexts + 16 * i);
        PlantBEString(kTexts, "ZERO");
        PlantBEString(kTexts + 16, "ONE");
        PlantBEString(kTexts + 32, "TWO");
        RunOnGameStack([&] {
            DebugMenu_Init(root);
            DebugMenu_AddInt(root, kTexts, Int(), 0, 2, kNames);
            DebugMenu_AddToggle(root, kTexts, Byte(), 0, 0, 0);
            DebugMenu_AddFloat(root, kTexts, Float(), 0.5f);
            DebugMenu_AddSubmenu(root, kTexts, sub);
            DebugMenu_Init(sub);
            DebugMenu_AddInt(sub, kTexts, Int() + 1, 0, 0, 0);
            DebugMenu_Reset(root);
            sDebugMenuRepeat = 0;
        });
    }
    static s32* Int() { return static_cast<s32*>(At(kValues)); }
    static u8* Byte() { return static_cast<u8*>(At(kValues + 16)); }
    static f32* Float() { return static_cast<f32*>(At(kValues + 32)); }
    s32 Step(s8 x, s8 y, u16 buttons = 0) {
        Pad(x, y, buttons);
        s32 changed = 0;
        RunOnGameStack([&] { changed = DebugMenu_HandleInput(); });
        return changed;
    }
    s32 Cursor() { return s32(Port_Rd32(&DebugMenu_GetCurrentHost()->cursor)); }
    DebugMenuPage* DebugMenu_GetCurrentHost() {
        return static_cast<DebugMenuPage*>(At(Port_Rd32(&sDebugMenuStack[Port_Rd32(&sDebugMenuDepth)])));
    }
    DebugMenuPage* root;
    DebugMenuPage* sub;
};
}  // namespace

// The stick moves the cursor past 40 only, then waits out its countdown of 30
// calls while held; centring the stick ends the wait at once.
TEST_F(DebugMenuTest, TheStickMovesTheCursorWithARepeatCountdown) {
    struct {
        s16 x, y;
        s32 cursor, repeat, changed;
    } script[] = {
        {0, -40, 0, 0, 0},   // not beyond 40
        {0, -41, 1, 30, 1},  // down
        {0, -80, 1, 29, 0},  // held: counting down
        {0, 39, 1, 0, 0},    // within 39: centred, the wait ends
        {0, 41, 0, 30, 1},   // up
        {0, 0, 0, 0, 0},
        {0, 90, 3, 30, 1},   // up from the top wraps to the last item
        {0, 0, 3, 0, 0},
        {0, -90, 0, 30, 1},  // down from the last wraps to the top
        {0, 0, 0, 0, 0},
        {40, -90, 0, 0, 0},   // horizontal beyond 39: no move; not beyond 40: no change
        {41, -90, 0, 10, 1},  // horizontal beyond 40: the value changes instead
    };
    int i = 0;
    for (auto& s : script) {
        EXPECT_EQ(Step(s.x, s.y), s.changed) << "frame " << i;
        EXPECT_EQ(Cursor(), s.cursor) << "frame " << i;
        EXPECT_EQ(s32(Port_Rd32(&sDebugMenuRepeat)), s.repeat) << "frame " << i;
        i++;
    }
}

// Right and left change the selected value by one step and set a countdown
// of 10: integers are held in their range, a byte without range stops at 0
// and 255, a float moves by its step, a submenu does not change.
TEST_F(DebugMenuTest, TheStickChangesTheSelectedValueWithinItsRange) {
    Port_Wr32(Int(), 2);
    Port_Wr8(Byte(), 254);
    struct {
        s32 cursor;
        s16 x;
        s32 i;
        u32 b;
        f32 f;
    } script[] = {
        {0, 41, 2, 254, 0},  {0, -41, 1, 254, 0}, {0, -41, 0, 254, 0}, {0, -41, 0, 254, 0},
        {1, 41, 0, 255, 0},  {1, 41, 0, 255, 0},  {1, -41, 0, 254, 0},
        {2, 41, 0, 254, 0.5f}, {2, 41, 0, 254, 1.0f}, {2, -41, 0, 254, 0.5f},
        {3, 41, 0, 254, 0.5f},
    };
    int n = 0;
    for (auto& s : script) {
        Port_Wr32(&root->cursor, u32(s.cursor));
        Port_Wr32(&sDebugMenuRepeat, 0);
        Step(s.x, 0);
        EXPECT_EQ(s32(Port_Rd32(Int())), s.i) << "step " << n;
        EXPECT_EQ(Port_Rd8(Byte()), s.b) << "step " << n;
        u32 bits = Port_Rd32(Float());
        f32 f;
        memcpy(&f, &bits, 4);
        EXPECT_EQ(f, s.f) << "step " << n;
        EXPECT_EQ(s32(Port_Rd32(&sDebugMenuRepeat)), 10) << "step " << n;
        n++;
    }
    Port_Wr8(Byte(), 1);
    Port_Wr32(&root->cursor, 1);
    Port_Wr32(&sDebugMenuRepeat, 0);
    Step(-41, 0);
    Port_Wr32(&sDebugMenuRepeat, 0);
    Step(-41, 0);
    EXPECT_EQ(Port_Rd8(Byte()), 0) << "a byte stops at 0";
}

// A newly pressed A on a submenu opens it and a newly pressed B goes back;
// a button held over two reads acts at the first only.
TEST_F(DebugMenuTest, AOpensTheSelectedSubmenuAndBGoesBack) {
    EXPECT_EQ(Step(0, 0, kBtnA), 0) << "A on an integer item";
    EXPECT_EQ(Port_Rd32(&sDebugMenuDepth), 0u);
    Step(0, 0);
    Port_Wr32(&root->cursor, 3);
    EXPECT_EQ(Step(0, 0, kBtnA), 1);
    EXPECT_EQ(Port_Rd32(&sDebugMenuDepth), 1u);
    EXPECT_EQ(DebugMenu_GetCurrentHost(), sub);
    EXPECT_EQ(Step(0, 0, kBtnA), 0) << "A held";
    EXPECT_EQ(Port_Rd32(&sDebugMenuDepth), 1u);
    Step(0, 0, kBtnB);
    EXPECT_EQ(Port_Rd32(&sDebugMenuDepth), 0u);
    EXPECT_EQ(DebugMenu_GetCurrentHost(), root);
    Step(0, 0, kBtnA | kBtnB);  // A new again, B held
    EXPECT_EQ(Port_Rd32(&sDebugMenuDepth), 1u) << "B held went back a second time";
    Step(0, 0);
    Step(0, 0, kBtnB);
    Step(0, 0);
    Step(0, 0, kBtnB);
    EXPECT_EQ(Port_Rd32(&sDebugMenuDepth), 0u) << "B at the root stays there";
}

// The display-list form draws, per item, the cursor marks on the selected
// line, the label at x 30 and the value text at x 150, 12 pixels apart from
// y 30: each value text as its kind and range give it.
TEST_F(DebugMenuTest, TheDrawnPageShowsEachValueAsItsKindAndRangeSay) {
    PlantBEString(GameAddr::kDbgCursorLeft, ">");
    PlantBEString(GameAddr::kDbgCursorRight, "<");
    PlantBEString(GameAddr::kDbgFmtBelow, "%d-");
    PlantBEString(GameAddr::kDbgFmtAbove, "%d+");
    PlantBEString(GameAddr::kDbgFmtInt, "=%d");
    PlantBEString(GameAddr::kDbgFmtFloat, "%g");  // four bytes of room, as in the cart
    PlantBEString(GameAddr::kDbgSubmenuMark, "...");
    for (u32 c = 0; c < 96; c++) {
        PlantBE8(kWidths + c, 8);
        PlantBE8(kIndex + c, u8(c));
    }
    PlantVideoAndTimerTables();
    struct {
        s32 value;
        const char* text;
    } cases[] = {{-1, "-1-"}, {0, "ZERO"}, {2, "TWO"}, {3, "3+"}};
    ViConfig* cfg = static_cast<ViConfig*>(At(kConfig));
    Task* ctx = static_cast<Task*>(At(kCtx));
    for (auto& c : cases) {
        Port_Wr32(Int(), u32(c.value));
        Port_Wr8(Byte(), 7);
        Port_Wr32(Float(), 0x3FC00000);  // 1.5
        std::vector<u32> got, want;
        RunOnGameStack([&] {
            Video_SetMode(cfg, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
            Fb_InitContext(ctx, 0, cfg, At(kFb), nullptr);
            gCurrentTask = ctx;
            Font_Init(&sDebugFont, 8, 8, kIndex, kWidths, kImages, 0);
            Gfx* a = static_cast<Gfx*>(At(kList));
            Gfx* end = DebugMenu_Draw(a);
            for (Gfx* g = a; g < end; g++) got.insert(got.end(), {g->w0, g->w1});
            Gfx* b = static_cast<Gfx*>(At(kList + 0x8000));
            Gfx* e = b;
            e = Font_DrawScaled(e, 20, 30, ">");
            e = Font_DrawScaled(e, 295, 30, "<");
            e = Font_DrawScaled(e, 30, 30, "ZERO");
            e = Font_DrawScaled(e, 150, 30, c.text);
            e = Font_DrawScaled(e, 30, 42, "ZERO");
            e = Font_DrawScaled(e, 150, 42, "=7");
            e = Font_DrawScaled(e, 30, 54, "ZERO");
            e = Font_DrawScaled(e, 150, 54, "1.5");
            e = Font_DrawScaled(e, 30, 66, "ZERO");
            e = Font_DrawScaled(e, 150, 66, "...");
            for (Gfx* g = b; g < e; g++) want.insert(want.end(), {g->w0, g->w1});
        });
        size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) at++;
        EXPECT_EQ(got, want) << "value " << c.value << ": first difference at word " << at;
    }
}

// A format of the cart whose conversions are not the value's is shown as text.
TEST_F(DebugMenuTest, AFormatThatDoesNotFitItsValueIsShownAsText) {
    PlantBEString(GameAddr::kDbgFmtInt, "%s%n");
    for (u32 c = 0; c < 96; c++) {
        PlantBE8(kWidths + c, 8);
        PlantBE8(kIndex + c, u8(c));
    }
    PlantVideoAndTimerTables();
    ViConfig* cfg = static_cast<ViConfig*>(At(kConfig));
    Task* ctx = static_cast<Task*>(At(kCtx));
    std::vector<u32> got, want;
    RunOnGameStack([&] {
        Video_SetMode(cfg, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
        Fb_InitContext(ctx, 0, cfg, At(kFb), nullptr);
        gCurrentTask = ctx;
        Font_Init(&sDebugFont, 8, 8, kIndex, kWidths, kImages, 0);
        DebugMenu_Push(sub);
        Gfx* a = static_cast<Gfx*>(At(kList));
        Gfx* end = DebugMenu_DrawList(a);
        for (Gfx* g = a; g < end; g++) got.insert(got.end(), {g->w0, g->w1});
        Gfx* e = static_cast<Gfx*>(At(kList + 0x8000));
        Gfx* b = e;
        e = Font_DrawScaled(e, 20, 30, "");
        e = Font_DrawScaled(e, 295, 30, "");
        e = Font_DrawScaled(e, 30, 30, "ZERO");
        e = Font_DrawScaled(e, 150, 30, "%s%n");
        for (Gfx* g = b; g < e; g++) want.insert(want.end(), {g->w0, g->w1});
    });
    EXPECT_EQ(got, want);
}

namespace {
class AssertScreen : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        CallTrace_Clear();
    }
};
}  // namespace

// With the screen off and the breakpoint word 1, the assert waits until the
// console's reset button (its pre-NMI event) releases it; with the word 0 it
// returns at once.
TEST_F(AssertScreen, TheBreakpointWaitEndsWithTheResetButton) {
    std::atomic<int> stage{0};
    OSThread* t = Thread(3, 10, [&] {
        osCreateMesgQueue(&gPreNmiQueue, static_cast<OSMesg*>(At(0x80390000)), 4);
        osSetEventMesg(kEventPreNmi, &gPreNmiQueue, 1);
        sDebugAssertScreen = 0;
        sDebugBreakOnAssert = 0;
        Debug_AssertScreen("a.c", 1);  // neither screen nor wait
        stage = 1;
        sDebugBreakOnAssert = 1;
        Debug_AssertScreen("a.c", 2);
        stage = 2;
    });
    osStartThread(t);
    ASSERT_TRUE(WaitFor([&] { return stage.load() == 1; }, 5000));
    struct timespec ts{0, 20 * 1000000};
    nanosleep(&ts, nullptr);
    EXPECT_EQ(stage.load(), 1) << "the breakpoint did not wait";
    Port_PostEvent(kEventPreNmi);
    Finish();
    EXPECT_EQ(stage.load(), 2);
}

// An update is one frame: the counter moves on, and a change redraws the
// page into the framebuffer (here the cursor marks on the second line).
TEST_F(DebugMenuTest, AnUpdateRedrawsThePageOnlyWhenItChanged) {
    for (u32 n = 0; n < 94; n++)
        for (u32 b = 0; b < 16; b++)
            PlantBE8(GameAddr::kBlitFontSheet + (n / 47) * 11 * 752 + (n % 47) * 16 + b, u8(n + 1));
    PlantBEString(GameAddr::kDbgCursorLeft, ">");
    PlantVideoAndTimerTables();
    ViConfig* cfg = static_cast<ViConfig*>(At(kConfig));
    Task* ctx = static_cast<Task*>(At(kCtx));
    auto mark = [](u32 line) { return Port_Rd8(At(kFb + 640 * u32(30 + 12 * line) + 2 * 20)); };
    s32 frames[2] = {};
    RunOnGameStack([&] {
        Video_SetMode(cfg, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
        Fb_InitContext(ctx, 0, cfg, At(kFb), nullptr);
        frames[0] = sDebugMenuFrame;
        DebugMenu_Update(ctx);  // stick centred: nothing drawn
    });
    EXPECT_EQ(mark(0), 0);
    Pad(0, -80);
    RunOnGameStack([&] {
        DebugMenu_Update(ctx);
        frames[1] = sDebugMenuFrame;
    });
    EXPECT_EQ(frames[1], frames[0] + 2);
    EXPECT_EQ(mark(1), u8('>' - 33 + 1)) << "the cursor's line after the move";
    EXPECT_EQ(mark(0), 0);
}

namespace {
// The real scheduler, stepped by its own N64 thread; retraces come as the
// video clock would post them.
class DebugMenuRun : public OsModel {
protected:
    void SetUp() override {
        OsModel::SetUp();
        CallTrace_Clear();
        PadsUp();
        sched = Thread(4, 120, [this] {
            osScCreate(&gSched, nullptr, 120, 2, 1, 0);
            created = true;
            while (!stop) __scStep(&gSched);
        });
        osStartThread(sched);
        ASSERT_TRUE(WaitFor([this] { return created.load(); }, 2000));
    }
    void TearDown() override {
        stop = true;
        Port_PostMesg(&gSched.interruptQ, 1);  // a value the scheduler ignores
        Finish();
        OsModel::TearDown();
    }
    // Starts an N64 thread that shows the assert screen ("x.c", line 7) in a
    // framebuffer of its own and sets `done` when the screen ends.
    void StartAssertScreen() {
        OSThread* screen = Thread(5, 10, [this] {
            ViConfig* cfg = static_cast<ViConfig*>(At(kConfig));
            Task* ctx = static_cast<Task*>(At(kCtx));
            Video_SetMode(cfg, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
            Fb_InitContext(ctx, 0, cfg, At(kFb), nullptr);
            gCurrentTask = ctx;
            sDebugAssertScreen = 1;
            Debug_AssertScreen("x.c", 7);
            done = 1;
        });
        osStartThread(screen);
    }
    OSThread* sched = nullptr;
    std::atomic<bool> created{false}, stop{false};
    std::atomic<int> done{0};
};
}  // namespace

// The run loop follows the pad once per retrace and ends when Start is newly
// pressed, leaving the scheduler's client list as it found it.
TEST_F(DebugMenuRun, RunFollowsThePadPerRetraceUntilStart) {
    PlantVideoAndTimerTables();
    std::atomic<s32> cursor{-1};
    DebugMenuPage* root = static_cast<DebugMenuPage*>(At(kPage));
    ViConfig* cfg = static_cast<ViConfig*>(At(kConfig));
    Task* ctx = static_cast<Task*>(At(kCtx));
    OSThread* menu = Thread(5, 10, [&] {
        DebugMenu_Init(root);
        for (int i = 0; i < 3; i++) DebugMenu_AddInt(root, kTexts, static_cast<s32*>(At(kValues)), 0, 0, 0);
        DebugMenu_Reset(root);
        sDebugMenuRepeat = 0;
        Video_SetMode(cfg, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 1.0f);
        Fb_InitContext(ctx, 0, cfg, At(kFb), nullptr);
        gCurrentTask = ctx;
        DebugMenu_Run();
        cursor = root->cursor;
        done = 1;
    });
    osStartThread(menu);
    ASSERT_TRUE(WaitFor([] { return Port_Rd32(&gSched.clientList) != 0; }, 5000)) << "no client registered";
    auto retrace = [] { Port_PostMesg(&gSched.interruptQ, kScRetraceMsg); };
    Pad(0, -80);  // down: one move, then the countdown while held
    for (int i = 0; i < 3; i++) retrace();
    ASSERT_TRUE(WaitFor([&] { return Port_Rd32(&root->cursor) == 1; }, 5000));
    EXPECT_EQ(done.load(), 0);
    Pad(0, 0, kBtnStart);
    retrace();
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }, 5000)) << "Start did not end the run";
    EXPECT_EQ(cursor.load(), 1) << "held, the stick moved the cursor once";
    EXPECT_EQ(Port_Rd32(&gSched.clientList), 0u);
}

// With the screen on: six lines at x 30 (the file name on the third, the line
// on the fourth), then the wait for Start, here pressed at the first retrace.
TEST_F(DebugMenuRun, TheAssertScreenBlitsSixLinesAtX30) {
    for (u32 n = 0; n < 94; n++)
        for (u32 b = 0; b < 16; b++)
            PlantBE8(GameAddr::kBlitFontSheet + (n / 47) * 11 * 752 + (n % 47) * 16 + b, u8(n + 1));
    PlantVideoAndTimerTables();
    StartAssertScreen();
    ASSERT_TRUE(WaitFor([] { return Port_Rd32(&gSched.clientList) != 0; }, 5000));
    Pad(0, 0, kBtnStart);
    Port_PostMesg(&gSched.interruptQ, kScRetraceMsg);
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }, 5000));
    auto first = [](u32 y) { return Port_Rd8(At(kFb + 640 * y + 2 * 30)); };
    auto glyph = [](char c) { return u8(c - 33 + 1); };
    EXPECT_EQ(first(60), glyph('A'));
    EXPECT_EQ(first(70), glyph('I'));
    EXPECT_EQ(first(80), glyph('x')) << "the file name";
    EXPECT_EQ(first(90), glyph('L'));
    EXPECT_EQ(first(100), 0) << "an empty line";
    EXPECT_EQ(first(120), glyph('P'));
    EXPECT_EQ(Port_Rd8(At(kFb + 640 * 90 + 2 * (30 + 8 * 5))), glyph('7')) << "the line number";
}

// The assert screen reads controller 1 afresh after each retrace and ends at
// a new Start press only: Start held from before the screen, and no button,
// keep it waiting for the next retrace.
TEST_F(DebugMenuRun, TheAssertScreenWaitsForANewStartPress) {
    PlantVideoAndTimerTables();
    Pad(0, 0, kBtnStart);
    RunOnGameStack([] { Cont_ReadAll(); });  // the game's last read saw Start new
    StartAssertScreen();
    auto waiting = [] { return WaitFor([] { return Port_Rd32(&gSched.clientList) != 0; }, 5000); };
    // One retrace: the screen reads the pad once and waits for the next.
    auto retrace = [&] {
        s32 reads = FakePads_Reads(0);
        Port_PostMesg(&gSched.interruptQ, kScRetraceMsg);
        return WaitFor([&] { return FakePads_Reads(0) > reads; }, 5000);
    };
    for (u16 buttons : {u16(kBtnStart), u16(kBtnStart), u16(0)}) {
        SCOPED_TRACE(buttons);
        ASSERT_TRUE(waiting());
        Pad(0, 0, buttons);
        ASSERT_TRUE(retrace());
        ASSERT_TRUE(waiting()) << "the screen ended";
        EXPECT_EQ(done.load(), 0);
    }
    Pad(0, 0, kBtnStart);
    ASSERT_TRUE(retrace());
    ASSERT_TRUE(WaitFor([&] { return done.load() == 1; }, 5000)) << "a new Start press did not end it";
}
