// Backgrounds: the microcode's copy or the game's own tiles, the tile grid
// of unscaled and scaled frames, clipping at the left edge, and the unit
// scale that switches scaling off.
#include <gtest/gtest.h>

#include "game/core/bg.h"
#include "port/src/shadow.h"
#include "tests/core/ui_kit.h"
#include "tests/kit/game_thread.h"

namespace {
constexpr u32 kBgAt = 0x80600000u, kImage = 0x80400000u;

class Backgrounds : public UiFixture {
protected:
    static Bg* bg() { return reinterpret_cast<Bg*>(uintptr_t(kBgAt)); }
    // Rebuilds the background with no palette and alpha off. Tests call it again midway to drop
    // the size, scale or depth set by an earlier step.
    static void init(s32 siz, s32 w, s32 h) {
        BgImage t;
        t.image = GamePtr<u8>::fromAddr(kImage);
        t.fmt = 0;
        t.siz = siz;
        t.width = w;
        t.height = h;
        t.load = s32(G_BGLT_LOADTILE);
        Bg_Init(bg(), &t, nullptr);
        Bg_DisableAlpha(bg());
    }
    // Draws and checks that the count Bg_Draw promised is what it wrote.
    static std::string draw(s32 mode, std::vector<std::string> only = {}) {
        // The count is asked for before drawing, from the same state and mode, so each call to
        // this helper also checks that the two functions agree.
        u32 want = Bg_DrawCommands(bg(), mode);
        Gfx* end = Bg_Draw(bg(), UiTestList(), mode);
        EXPECT_EQ(u32(end - UiTestList()), want);
        DlPrinter p;
        p.name(kBgAt, "bg").name(kImage, "image");
        // An empty filter prints the whole list; otherwise just the named commands appear.
        // Addresses given a name print as that name.
        return p.only(UiTestList(), end, only);
    }
};
}  // namespace

// In the tile list, rectangle corners are in quarter pixels and texture coordinates in 1/32
// texels. The second rectangle, E4100080 00080000, runs from x 0x080 / 4 = 32 to 0x100 / 4 = 64,
// and its s of 0x0400 is 1024 / 32 = 32 texels. The step 0x0400 is 1.0, one texel per pixel.
TEST_F(Backgrounds, SixteenBitUnscaledIsCopiedByTheMicrocodeUnlessModeSkipsTheSetUp) {
    RunOnGameStack([] {
        init(2, 64, 32);
        EXPECT_EQ(draw(0),
                  "SETCOMBINE FCFFFFFF FFFCF279\n"
                  "SETOTHERMODE_L E200001C 00000000\n"
                  "SETOTHERMODE_H E3000A01 00200000\n"
                  "BG_COPY 0A000000 bg\n"
                  "PIPESYNC E7000000 00000000\n");
        // Mode 1: tiles at once, no set-up. One 64 x 32 frame: two tiles.
        EXPECT_EQ(draw(1),
                  "SETTIMG FD10003F image\n"
                  "SETTILE F5101000 07000000\n"
                  "LOADSYNC E6000000 00000000\n"
                  "LOADTILE F4000000 0707C07C\n"
                  "PIPESYNC E7000000 00000000\n"
                  "SETTILE F5101000 00000000\n"
                  "SETTILESIZE F2000000 0007C07C\n"
                  "TEXRECT E4080080 00000000\n"
                  "RDPHALF_1 E1000000 00000000\n"
                  "RDPHALF_2 F1000000 04000400\n"
                  "SETTIMG FD10003F image\n"
                  "SETTILE F5101000 07000000\n"
                  "LOADSYNC E6000000 00000000\n"
                  "LOADTILE F4080000 070FC07C\n"
                  "PIPESYNC E7000000 00000000\n"
                  "SETTILE F5101000 00000000\n"
                  "SETTILESIZE F2080000 000FC07C\n"
                  "TEXRECT E4100080 00080000\n"
                  "RDPHALF_1 E1000000 04000000\n"
                  "RDPHALF_2 F1000000 04000400\n"
                  "PIPESYNC E7000000 00000000\n");
        // Depth makes it tiles too, with the set-up.
        Bg_SetPrimDepth(bg(), 3, 4);
        // BG_COPY is in the filter so that its absence from the expected text proves the
        // microcode's copy was not used. The two arguments, 3 and 4, come out as the halves of
        // SETPRIMDEPTH.
        EXPECT_EQ(draw(0, {"SETOTHERMODE_L", "SETPRIMDEPTH", "OBJ_RENDERMODE", "BG_COPY"}),
                  "SETOTHERMODE_L E2001D00 00000004\n"
                  "SETOTHERMODE_L E200001C 00552230\n"
                  "SETPRIMDEPTH EE000000 00030004\n"
                  "OBJ_RENDERMODE 0B000000 00000000\n");
    });
}

TEST_F(Backgrounds, ThirtyTwoBitIsAlwaysTiled) {
    RunOnGameStack([] {
        init(3, 32, 32);
        // The value is wider than a byte on purpose: 0x180 reaches SETPRIMCOLOR as its low byte,
        // 0x80.
        Bg_EnableAlpha(bg(), 0x180);
        // A single SETTIMG shows that 32 x 32 texels of 32 bits go in one tile: at 4 bytes each
        // they come to 4096 bytes, the whole of texture memory.
        EXPECT_EQ(draw(0, {"SETCOMBINE", "SETPRIMCOLOR", "SETOTHERMODE_L", "SETOTHERMODE_H", "OBJ_RENDERMODE",
                           "SETTIMG", "SETTILE", "BG_COPY"}),
                  "SETCOMBINE FC119623 FF2FFFFF\n"
                  "SETPRIMCOLOR FA000000 FFFFFF80\n"
                  "SETOTHERMODE_L E200001C 00504240\n"
                  "SETOTHERMODE_L E2001D00 00000000\n"
                  "SETOTHERMODE_H E3000A01 00000000\n"
                  "SETOTHERMODE_H E3000C00 00000000\n"
                  "SETOTHERMODE_H E3001201 00000000\n"
                  "OBJ_RENDERMODE 0B000000 00000000\n"
                  "SETTIMG FD18001F image\n"
                  "SETTILE F5181000 07000000\n"
                  "SETTILE F5181000 00000000\n");
    });
}

TEST_F(Backgrounds, UnscaledFrameIsCutIntoThirtyTwoPixelTiles) {
    RunOnGameStack([] {
        init(2, 100, 40);
        // Columns 32, 32, 32, 4; rows 32, 8.
        EXPECT_EQ(draw(1, {"TEXRECT"}),
                  "TEXRECT E4080080 00000000\n"
                  "TEXRECT E4100080 00080000\n"
                  "TEXRECT E4180080 00100000\n"
                  "TEXRECT E4190080 00180000\n"
                  "TEXRECT E40800A0 00000080\n"
                  "TEXRECT E41000A0 00080080\n"
                  "TEXRECT E41800A0 00100080\n"
                  "TEXRECT E41900A0 00180080\n");
        // A frame 10 pixels left of the screen: the first rectangle from x 0,
        // s on by 10 texels (320 in s10.5).
        init(2, 64, 32);
        // The first tile keeps its 32-pixel place from -10 to 22, so its right edge is 0x058 / 4 =
        // 22 and the second tile follows from there to 54.
        Sprite_SetSize(bg(), -10, 0, 64, 32);
        EXPECT_EQ(draw(1, {"TEXRECT", "RDPHALF_1"}),
                  "TEXRECT E4058080 00000000\n"
                  "RDPHALF_1 E1000000 01400000\n"
                  "TEXRECT E40D8080 00058000\n"
                  "RDPHALF_1 E1000000 04000000\n");
        // Zero height: nothing but the closing sync.
        Sprite_SetSize(bg(), 0, 0, 64, 0);
        // The field is also written directly, which makes the height zero whatever the size call
        // stored.
        bg()->bg.frameH = 0;
        EXPECT_EQ(draw(1), "PIPESYNC E7000000 00000000\n");
    });
}

TEST_F(Backgrounds, ScaledFrameShowsFrameOverScaleTexels) {
    RunOnGameStack([] {
        init(2, 32, 32);
        // At scale 2.0 a 64-pixel frame shows 64 / 2 = 32 texels, which fit one tile. The step
        // becomes 0x0200, or 512 / 1024 = half a texel per pixel.
        Bg_SetScale(bg(), 2.0f, 2.0f, 0);
        Sprite_SetSize(bg(), 0, 0, 64, 64);
        EXPECT_EQ(draw(1, {"LOADTILE", "TEXRECT", "RDPHALF_1", "RDPHALF_2"}),
                  "LOADTILE F4000000 0707C07C\n"
                  "TEXRECT E4100100 00000000\n"
                  "RDPHALF_1 E1000000 00000000\n"
                  "RDPHALF_2 F1000000 02000200\n");
        // Ten pixels left of the screen at half a texel per pixel: s on by 5 texels.
        Sprite_SetSize(bg(), -10, 0, 64, 64);
        // The right edge is -10 + 64 = 54, written as 0x0D8 in quarter pixels; just the hidden
        // left part is cut away.
        EXPECT_EQ(draw(1, {"TEXRECT", "RDPHALF_1"}),
                  "TEXRECT E40D8100 00000000\n"
                  "RDPHALF_1 E1000000 00A00000\n");
    });
}

TEST_F(Backgrounds, ScaledColumnsByTexelsShown) {
    // The cases sit on both sides of each change in column count: 32 texels fit one column, and a
    // second takes the limit to 60, adding 28 and not 32. The 61-texel case must stay last,
    // because the load check after the loop draws the background it leaves behind.
    struct Case {
        s32 texels, columns;
    } cases[] = {{32, 1}, {33, 2}, {60, 2}, {61, 3}};
    RunOnGameStack([&] {
        for (const Case& c : cases) {
            init(2, c.texels, 8);
            // The flag is set by hand because Bg_SetScale at 1.0 would clear it and the tiles
            // would then be cut as for an unscaled frame. 1024 stands for 1.0.
            bg()->flags |= kBgScaled;  // scaled at 1.0: the frame shows its own width
            bg()->sbg.scaleW = bg()->sbg.scaleH = 1024;
            std::string rects = draw(1, {"TEXRECT"});
            // The printer ends each command with a newline, so counting newlines counts
            // rectangles. With 8 rows there is a single row of tiles, and the count equals the
            // columns.
            EXPECT_EQ(std::count(rects.begin(), rects.end(), '\n'), c.columns) << c.texels;
        }
        // Neighbouring columns overlap by a texel: 61 texels in 3 columns
        // load 0-20, 19-40, 39-59 (the 8.8 steps of 61 / 3 truncate, so the
        // last column's end falls a texel short, as on the console).
        EXPECT_EQ(draw(1, {"LOADTILE"}),
                  "LOADTILE F4000000 0705001C\n"
                  "LOADTILE F404C000 070A001C\n"
                  "LOADTILE F409C000 070EC01C\n");
    });
}

TEST_F(Backgrounds, ScaledZeroFrameOrScaleDrawsNoTile) {
    RunOnGameStack([] {
        init(2, 32, 32);
        Bg_SetScale(bg(), 2.0f, 2.0f, 0);
        Sprite_SetSize(bg(), 0, 0, 64, 64);
        bg()->bg.frameW = 0;
        EXPECT_EQ(draw(1), "PIPESYNC E7000000 00000000\n");
        // The frame is made whole again, so that the zero scale alone is what stops the tiles in
        // the second check.
        Sprite_SetSize(bg(), 0, 0, 64, 64);
        bg()->sbg.scaleH = 0;
        EXPECT_EQ(draw(1), "PIPESYNC E7000000 00000000\n");
    });
}

TEST_F(Backgrounds, UnitScaleSwitchesScalingOffAndRestoresTheLoadParameters) {
    RunOnGameStack([] {
        init(2, 64, 32);
        // A copy taken before any scaling, to compare with the load parameters after the unit
        // scale has been set.
        uObjBg before = bg()->bg;
        Bg_SetScale(bg(), 0.5f, 0.5f, 7);
        EXPECT_TRUE(bg()->flags & kBgScaled);
        // The scale is stored in 1/1024 units, so 0.5 becomes 512, and the third argument lands in
        // imageYorig unchanged.
        EXPECT_EQ(bg()->sbg.scaleW, 512);
        EXPECT_EQ(bg()->sbg.imageYorig, 7);
        Bg_SetScale(bg(), 1.0f, 1.0f, 0);
        EXPECT_FALSE(bg()->flags & kBgScaled);
        EXPECT_EQ(bg()->bg.tmemW, before.tmemW);
        EXPECT_EQ(bg()->bg.tmemH, before.tmemH);
        EXPECT_EQ(bg()->bg.tmemLoadSH, before.tmemLoadSH);
        EXPECT_EQ(bg()->bg.tmemLoadTH, before.tmemLoadTH);
        // One factor off the unit keeps scaling on.
        Bg_SetScale(bg(), 1.0f, 2.0f, 0);
        EXPECT_TRUE(bg()->flags & kBgScaled);
    });
}

TEST_F(Backgrounds, PaletteLoadsBeforeTheCombiner) {
    RunOnGameStack([] {
        BgImage t = {GamePtr<u8>::fromAddr(kImage), 2, 1, 64, 32, s32(G_BGLT_LOADTILE)};
        SpritePalette pal = {0x80410000, 0, 16};
        Bg_Init(bg(), &t, &pal);
        // The palette goes to the upper half of texture memory, which starts at word 256, and its
        // length is stored less one: 16 colours give 15.
        EXPECT_EQ(bg()->tlut.w8, 256);
        EXPECT_EQ(bg()->tlut.w10, 15);
        DlPrinter p;
        // The palette's load record lies 0x28 bytes into the background, and naming that address
        // lets the expected text say "tlut".
        p.name(kBgAt + 0x28, "tlut");
        Gfx* end = Bg_Draw(bg(), UiTestList(), 0);
        // Prints just the first three commands, since the order of palette mode, palette load and
        // combiner is what matters here.
        EXPECT_EQ(p.only(UiTestList(), UiTestList() + 3, {}),
                  "SETOTHERMODE_H E3001001 00008000\nOBJ_LOADTXTR 05000017 tlut\nSETCOMBINE FCFFFFFF FFFCF279\n");
        // This test calls Bg_Draw without the helper, so it compares the promised count itself,
        // now with the palette commands included.
        EXPECT_EQ(u32(end - UiTestList()), Bg_DrawCommands(bg(), 0));
    });
}
