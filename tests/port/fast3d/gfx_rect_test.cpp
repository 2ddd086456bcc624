// Rectangles and S2DEX2 objects: screen rectangles to framebuffer pixels,
// the widescreen placements, pixel snapping, the primitive depth, and
// sprites and backgrounds as the backend receives them.
#include <gtest/gtest.h>

#include <string>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gfx_texkit.h"

using namespace texkit;

namespace {

// Runs small display lists and compares the calls and vertices kept by the recording backend with
// positions, depths and texture coordinates worked out by hand. Two tests skip the lists and call
// gfx_adjust_rect or gfx_draw_rectangle directly. The object tests first write big-endian texture,
// sprite, matrix or background records into game memory, then select the S2DEX2 microcode and
// issue commands that point at them. State and recordings outlast a single list, so loops that run
// several lists set everything up again on each pass.
constexpr u32 kList = 0x80100000;
constexpr u32 kObj = 0x80180000;
constexpr u32 kTex = 0x80200000;
// Passed to ucode() ahead of the object commands in each list that has them, since command bytes
// such as 0x01 and 0x05 mean vertices and a triangle in F3DEX2.
constexpr u32 kS2dexText = 0x8007D050;

using GfxRects = GfxTest;

// Clip-space x of a screen x, and back.
float clipX(float x) { return x / 320.0f * 2.0f - 1.0f; }

// At 854 x 480 the 4:3 area is 480 x 4 / 3 = 640 pixels wide, leaving bars of (854 - 640) / 2 =
// 107. With 2 pixels a unit, x 160 lands on 107 + 320 = 427. The bottom-based y of the second row
// is (240 - 20 - 50) x 2 = 340.
TEST_F(GfxRects, AdjustRectMapsScreenUnitsToPixels) {
    struct {
        u32 fbw, fbh, aspect;
        bool wide;
        XYWidthHeight in, want;
    } cases[] = {
        {640, 480, 0, false, {0, 0, 320, 240}, {0, 0, 640, 480}},
        {640, 480, 0, false, {10, 20, 100, 50}, {20, 340, 200, 100}},  // y counted from the bottom
        {854, 480, 2, false, {0, 0, 320, 240}, {107, 0, 640, 480}},
        {854, 480, 2, true, {0, 0, 320, 240}, {0, 0, 854, 480}},
        {854, 480, 1, false, {0, 0, 320, 240}, {0, 0, 854, 480}},      // stretched
        {854, 480, 2, false, {160, 0, 160, 240}, {427, 0, 320, 480}},  // right half of the 4:3 area
    };
    for (const auto& c : cases) {
        g_gfx.fb_width = c.fbw, g_gfx.fb_height = c.fbh;
        gfx_aspect_mode = c.aspect;
        g_gfx.vp_wide = c.wide;
        // gfx_adjust_rect changes its argument in place, so a copy is passed and the failure
        // message can still print the input.
        XYWidthHeight r = c.in;
        gfx_adjust_rect(r);
        EXPECT_EQ(r, c.want) << c.fbw << "x" << c.fbh << " aspect " << c.aspect << " wide " << c.wide << " in "
                             << c.in.x << "," << c.in.y << " " << c.in.width << "x" << c.in.height;
    }
}

class GfxWideRects : public GfxTest {
protected:
    // The aspect mode is set before the frame starts, and the recorder is cleared last, so calls
    // made while starting the frame stay out of the exact call lists the tests compare.
    void SetUp() override {
        GfxTestSetUp(854, 480);
        gfx_aspect_mode = 2;
        gfx_start_frame();
        Rec().clear();
    }
};

TEST_F(GfxWideRects, FullWidthFillCoversTheWholeFramebuffer) {
    DlBuilder d(kList);
    CombineShade(d);
    FillRect(d, 0, 0, 320, 240);
    d.end();
    gfx_run(d.host(), 0);
    // The list must hold exactly one viewport, so passing through the 4:3 viewport first would
    // fail too. Clip x -1 below is then the left edge of the whole framebuffer.
    EXPECT_EQ(Rec().named("set_viewport"), (std::vector<std::string>{"set_viewport(0,0,854,480)"}));
    ASSERT_EQ(Rec().draws.size(), 1u);
    EXPECT_FLOAT_EQ(Rec().draws[0][0], -1.0f);
}

TEST_F(GfxWideRects, TexturedFullWidthStaysFourThreeUnlessForcedBlending) {
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced blending" : "no forced blending");
        // The fixture has already run SetUp once; running it again gives the second pass an empty
        // recorder and fresh render state.
        SetUp();
        DlBuilder d(kList);
        CombineTexel0(d);
        SetTile(d, {0, kI, k8b, 40, 0});
        // Tile corners are in quarter texels and inclusive: 319 x 4 makes the texture 320 texels
        // wide, the divisor of the u values checked below.
        SetTileSize(d, 0, 0, 0, 319 * 4, 239 * 4);
        // Sets the single bit 14 of the low other-mode word (0x4000 = 1 << 14), leaving its other
        // bits alone.
        if (forced) d.otherModeL(14, 1, 0x4000);
        TexRect(d, 0, 0, 0, 320, 240);
        d.end();
        gfx_run(d.host(), 0);
        if (!forced) {
            EXPECT_EQ(Rec().named("set_viewport"), (std::vector<std::string>{"set_viewport(107,0,640,480)"}));
            EXPECT_EQ(Rec().draw_tris, (std::vector<size_t>{2}));
            continue;
        }
        EXPECT_EQ(Rec().named("set_viewport"),
                  (std::vector<std::string>{"set_viewport(107,0,640,480)", "set_viewport(0,0,854,480)"}));
        // The picture is one rectangle of two triangles. The bars need the full viewport, so they
        // come as a second draw holding two rectangles.
        ASSERT_EQ(Rec().draw_tris, (std::vector<size_t>{2, 4}));
        // The bars: 0 to b and 320 - b to 320 with b = (1 - 640 / 854) x 160,
        // each one texel column (half a texel in from the edge) stretched.
        const std::vector<float>& bars = Rec().draws[1];
        // b is about 40.09 units, which at 854 / 320 pixels a unit is the 107-pixel bar.
        float b = (1.0f - 640.0f / 854.0f) * 160.0f;
        // Six floats a vertex: four of position, then u and v, so u is at index 4. Vertices 0 to 5
        // form the left bar and 6 to 11 the right one.
        const int stride = 6;
        EXPECT_FLOAT_EQ(bars[0], -1.0f);
        EXPECT_NEAR(bars[2 * stride], clipX(b), 1e-5f);
        for (int v = 0; v < 6; v++) EXPECT_FLOAT_EQ(bars[v * stride + 4], 0.5f / 320.0f) << "left vertex " << v;
        EXPECT_NEAR(bars[6 * stride], clipX(320.0f - b), 1e-5f);
        for (int v = 6; v < 12; v++) EXPECT_FLOAT_EQ(bars[v * stride + 4], 319.5f / 320.0f) << "right vertex " << v;
    }
}

TEST_F(GfxRects, EdgesSnapToPixelsWithMultisampling) {
    // The level is set before the frame is started, so the new frame begins with multisampling on.
    gfx_msaa_level = 2;
    gfx_start_frame();
    rdp.combine_mode = 0;  // texel 0 is not needed for the positions
    struct {
        float ulx, uly, lrx, lry;
        float wantUlx, wantUly, wantLrx, wantLry, wantS0, wantS1;
    } cases[] = {
        // At 2 pixels a unit: 10.3 -> pixel 20.6 -> edge 21 -> 10.5; 20.2 -> 40.4 -> 40 -> 20.
        {10.3f, 5.1f, 20.2f, 30.0f, 10.5f, 5.0f, 20.0f, 30.0f, 0.2f / 9.9f * 10.0f, 10.0f - 0.2f / 9.9f * 10.0f},
        // Not a proper rectangle: left alone.
        {20.2f, 5.1f, 10.3f, 30.0f, 20.2f, 5.1f, 10.3f, 30.0f, 0.0f, 10.0f},
    };
    for (const auto& c : cases) {
        // Emptying the buffer makes its length that of one rectangle. The vertices are read
        // straight from it, before a flush hands them to the backend.
        g_gfx.buf_vbo_len = g_gfx.buf_vbo_num_tris = 0;
        gfx_draw_rectangle(c.ulx, c.uly, c.lrx, c.lry, 0.0f, 0.0f, 10.0f, 10.0f, false, false);
        const float* f = g_gfx.buf_vbo;
        // Six vertices make a rectangle, so the length divided by 6 is the vertex size. It is
        // computed because the size changes with the combine mode: the loop's vertices need no
        // texture coordinates, the later ones do.
        int stride = int(g_gfx.buf_vbo_len / 6);
        // Vertices: UL, LL, LR, UL, LR, UR.
        EXPECT_NEAR(f[0], clipX(c.wantUlx), 1e-5f) << c.ulx;
        // Clip y runs from 1 at screen y 0 to -1 at 240, hence the division by 120.
        EXPECT_NEAR(f[1], 1.0f - c.wantUly / 120.0f, 1e-5f) << c.uly;
        EXPECT_NEAR(f[2 * stride], clipX(c.wantLrx), 1e-5f) << c.lrx;
        EXPECT_NEAR(f[2 * stride + 1], 1.0f - c.wantLry / 120.0f, 1e-5f) << c.lry;
    }
    // The texture coordinates move with the edges.
    CombineFields texel0{15, 15, 31, 1, 7, 7, 7, 1, 15, 15, 31, 1, 7, 7, 7, 1};
    u32 w0, w1;
    GfxCombineWords(texel0, &w0, &w1);
    // A combine mode that uses texel 0 makes the vertices carry texture coordinates, which the
    // loop above did without.
    rdp.combine_mode = gfx_pack_combine_mode(w0, w1);
    g_gfx.buf_vbo_len = g_gfx.buf_vbo_num_tris = 0;
    gfx_draw_rectangle(10.3f, 5.1f, 20.2f, 30.0f, 0.0f, 0.0f, 10.0f, 10.0f, false, true);
    int stride = int(g_gfx.buf_vbo_len / 6);
    // The left edge moved right by 0.2 of a 9.9-unit width that spans 10 texels, so s starts at
    // about 0.202. The right edge moved left by the same 0.2 and ends at about 9.798.
    EXPECT_NEAR(g_gfx.buf_vbo[4], cases[0].wantS0, 1e-4f);
    EXPECT_NEAR(g_gfx.buf_vbo[2 * stride + 4], cases[0].wantS1, 1e-4f);
}

TEST_F(GfxRects, PrimitiveDepthPutsTheRectangleAtThatDepthWithTheDepthBuffer) {
    struct {
        bool prim;
        float z;
        const char* depth;
    } cases[] = {{true, 1.0f, "set_depth_mode(1,0,1,1,0)"}, {false, -1.0f, "set_depth_mode(0,0,1,0,0)"}};
    for (const auto& c : cases) {
        GfxTestSetUp();
        DlBuilder d(kList);
        CombineShade(d);
        // The geometry command leaves lighting as the only mode bit, so depth testing can come
        // only from the other-mode word: 4 selects the primitive depth and 0x10 asks for the
        // compare. The depth command is sent in both cases, and its largest value, 32767, becomes
        // clip depth 1.0 when selected.
        d.geometry(0, G_LIGHTING).otherModeL(0, 32, (c.prim ? 4u : 0u) | 0x10).cmd(0xEE000000, 32767u << 16);
        FillRect(d, 10, 10, 20, 20);
        d.end();
        gfx_run(d.host(), 0);
        ASSERT_EQ(Rec().draws.size(), 1u);
        EXPECT_FLOAT_EQ(Rec().draws[0][2], c.z);
        // Without the primitive depth the geometry mode has no depth buffer: no test.
        EXPECT_EQ(Rec().named("set_depth_mode"), (std::vector<std::string>{"set_depth_mode(0,0,0,0,0)", c.depth}));
        EXPECT_EQ(rsp.geometry_mode, u32(G_LIGHTING)) << "the geometry mode comes back";
    }
}

// ---------------------------------------------------------------------------
// S2DEX2 objects.

void putSprite(u32 at, s16 x, u16 scaleW, u16 w, s16 y, u16 scaleH, u16 h, u16 stride, u8 fmt, u8 siz, u8 flags) {
    // Positions arrive already in quarter units (the caller passes 20 * 4), while w and h are
    // whole texels and gain 5 fraction bits here, so they must stay below 2048 to fit in 16 bits.
    // A scale of 1024 means 1, and stride counts 8-byte words: 32 texels of 2 bytes give 8.
    GfxPut16(at + 0x00, u16(x), Marks::BigEndian);
    GfxPut16(at + 0x02, scaleW, Marks::BigEndian);
    GfxPut16(at + 0x04, u16(w << 5), Marks::BigEndian);
    GfxPut16(at + 0x08, u16(y), Marks::BigEndian);
    GfxPut16(at + 0x0A, scaleH, Marks::BigEndian);
    GfxPut16(at + 0x0C, u16(h << 5), Marks::BigEndian);
    GfxPut16(at + 0x10, stride, Marks::BigEndian);
    GfxPut16(at + 0x12, 0, Marks::BigEndian);
    PlantBE8(at + 0x14, fmt);
    PlantBE8(at + 0x15, siz);
    PlantBE8(at + 0x16, 0);
    PlantBE8(at + 0x17, flags);
}

// A block load: the image's bytes / 8 - 1 as tsize.
void putBlockTxtr(u32 at, u32 image, u16 bytes) {
    // For 1024 bytes the size field is 1024 / 8 - 1 = 127. The byte count should be a multiple of
    // 8 and not 0, which would wrap the field to 65535.
    GfxPut32(at + 0x00, 0x1033, Marks::BigEndian);
    GfxPut32(at + 0x04, image, Marks::BigEndian);
    GfxPut16(at + 0x08, 0, Marks::BigEndian);
    GfxPut16(at + 0x0A, u16(bytes / 8 - 1), Marks::BigEndian);
}

struct Drawn {
    float ulx, lrx, uUl, uUr;  // screen x of the edges, u of the top corners
};
// Undoes clipX: clip -1 gives 0 and clip 1 gives 320. Vertex 0 is the upper left, 2 the lower
// right and 5 the upper right; u is float 4 of a vertex, so the draw must be textured. at() throws
// for a draw that was never recorded.
Drawn drawnRect(size_t draw, int stride) {
    const std::vector<float>& f = Rec().draws.at(draw);
    return {(f[0] + 1.0f) * 160.0f, (f[2 * stride] + 1.0f) * 160.0f, f[4], f[5 * stride + 4]};
}

TEST_F(GfxRects, SpritesThroughTheThreeObjectCommands) {
    // Scale divides the size: 512 / 1024 is one half, so 32 texels cover 64 units, from 20 to 84.
    // Through the full matrix x is 2 x 20 + 10 = 50 and the width 32 x 2 = 64, ending at 114. With
    // base scale 2 x is 10 + 20 / 2 = 20 and the width 16, ending at 36.
    struct {
        const char* name;
        u8 op;
        u16 scaleW;
        u8 flags;
        float a, x, baseX;  // object matrix terms
        Drawn want;
    } cases[] = {
        {"rectangle, scale 1/2: 64 units wide", 0x07, 512, 0, 1, 0, 1, {20, 84, 0, 1}},
        {"rectangle, scale field 0 is 1", 0x07, 0, 0, 1, 0, 1, {20, 52, 0, 1}},
        {"rectangle, s flipped", 0x07, 1024, 0x01, 1, 0, 1, {20, 52, 1, 0}},
        {"sprite through the matrix", 0x06, 1024, 0, 2, 10, 1, {50, 114, 0, 1}},
        {"rectangle_r with base scale 2", 0x08, 1024, 0, 1, 10, 2, {20, 36, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfxTestSetUp();
        std::vector<u8> img(32 * 16 * 2, 0xFF);
        PutTexBytes(kTex, img, TexMarks::BigEndian);
        putBlockTxtr(kObj, kTex, 1024);
        // The object command below carries a single address for both records, so the sprite has to
        // follow the 24-byte texture record directly.
        putSprite(kObj + 24, 20 * 4, c.scaleW, 32, 8 * 4, 1024, 16, 32 * 2 / 8, kRgba, k16b, c.flags);
        // Full object matrix: A at 0, D at 12, X at 16, base scale X at 20.
        GfxPut32(kObj + 0x40, u32(s32(c.a * 65536)), Marks::BigEndian);
        GfxPut32(kObj + 0x4C, 0x10000, Marks::BigEndian);
        GfxPut16(kObj + 0x50, u16(s16(c.x * 4)), Marks::BigEndian);
        GfxPut16(kObj + 0x52, 0, Marks::BigEndian);
        GfxPut16(kObj + 0x54, u16(c.baseX * 1024), Marks::BigEndian);
        GfxPut16(kObj + 0x56, 1024, Marks::BigEndian);
        DlBuilder d(kList);
        // The matrix is loaded ahead of the object command, which uses whichever matrix is current
        // when it runs.
        d.ucode(kS2dexText).cmd(0xDC170000, kObj + 0x40);
        CombineTexel0(d);
        d.cmd(u32(c.op) << 24, kObj).end();
        gfx_run(d.host(), 0);
        EXPECT_EQ(Rec().named("upload_texture"), (std::vector<std::string>{"upload_texture(32,16)"}));
        EXPECT_EQ(Rec().named("set_sampler_parameters"), (std::vector<std::string>{"set_sampler_parameters(0,0,2,2)"}));
        ASSERT_EQ(Rec().draws.size(), 1u);
        Drawn got = drawnRect(0, 6);
        EXPECT_NEAR(got.ulx, c.want.ulx, 1e-3f);
        EXPECT_NEAR(got.lrx, c.want.lrx, 1e-3f);
        EXPECT_FLOAT_EQ(got.uUl, c.want.uUl);
        EXPECT_FLOAT_EQ(got.uUr, c.want.uUr);
    }
}

TEST_F(GfxRects, TiledSpriteWithItsPaletteFromObjectLoads) {
    // A 16 x 16 CI8 image loaded as a tile (twidth 7: 16-byte lines, theight
    // 63: 16 rows), its palette entries 0..3 as red 0..3 by a palette load.
    std::vector<u8> img(16 * 16);
    // Each row repeats the indices 0 to 3, so the first four texels uploaded show all four palette
    // entries in order.
    for (u32 i = 0; i < img.size(); i++) img[i] = u8(i % 4);
    PutTexBytes(kTex, img, TexMarks::BigEndian);
    // Big-endian 5-5-5-1 colours: red takes the top five bits and alpha the lowest, so 0x0801 is
    // red 1 and opaque.
    PutTexBytes(kTex + 0x400, {0x00, 0x01, 0x08, 0x01, 0x10, 0x01, 0x18, 0x01}, TexMarks::BigEndian);
    GfxPut32(kObj + 0x00, 0x30, Marks::BigEndian);
    GfxPut32(kObj + 0x04, kTex + 0x400, Marks::BigEndian);
    // Palettes live in the upper half of texture memory, which starts at entry 256. The next field
    // is the entry count less one: 3 loads four colours.
    GfxPut16(kObj + 0x08, 256, Marks::BigEndian);
    GfxPut16(kObj + 0x0A, 3, Marks::BigEndian);
    GfxPut32(kObj + 0x20, 0xFFF, Marks::BigEndian);  // any other type: a tile
    GfxPut32(kObj + 0x24, kTex, Marks::BigEndian);
    GfxPut16(kObj + 0x28, 0, Marks::BigEndian);
    GfxPut16(kObj + 0x2A, 7, Marks::BigEndian);
    GfxPut16(kObj + 0x2C, 63, Marks::BigEndian);
    putSprite(kObj + 0x40, 0, 1024, 16, 0, 1024, 16, 2, kCi, k8b, 0);
    DlBuilder d(kList);
    d.ucode(kS2dexText);
    CombineTexel0(d);
    // Both loads come before the sprite command, because it draws from the texture memory they
    // fill.
    d.cmd(0x05000000, kObj).cmd(0x05000000, kObj + 0x20).cmd(0x01000000, kObj + 0x40).end();
    gfx_run(d.host(), 0);
    ASSERT_EQ(Rec().uploads.size(), 1u);
    EXPECT_EQ(Rec().upload_sizes[0], std::make_pair(16u, 16u));
    const std::vector<u8>& t = Rec().uploads[0];
    for (u32 i = 0; i < 4; i++) {
        // Five bits are widened to eight with the fraction dropped: red 2 becomes 2 * 255 / 31 =
        // 16, and red 3 becomes 24.
        EXPECT_EQ(t[4 * i], u8(i * 255 / 31)) << i;
        EXPECT_EQ(t[4 * i + 3], 255) << i;
    }
}

void putBg(u32 at, u16 imageX, u16 imageW, s16 frameX, u16 frameW, u16 imageH, u16 frameH, u32 ptr, u16 flip,
           u16 scaleW) {
    // The image offset has 5 fraction bits, while the sizes and frame position have 2: image x 16
    // is stored as 512 and width 64 as 256. The vertical offsets stay 0, and the one scale is
    // written for both axes.
    GfxPut16(at + 0x00, u16(imageX << 5), Marks::BigEndian);
    GfxPut16(at + 0x02, u16(imageW << 2), Marks::BigEndian);
    GfxPut16(at + 0x04, u16(frameX << 2), Marks::BigEndian);
    GfxPut16(at + 0x06, u16(frameW << 2), Marks::BigEndian);
    GfxPut16(at + 0x08, 0, Marks::BigEndian);
    GfxPut16(at + 0x0A, u16(imageH << 2), Marks::BigEndian);
    GfxPut16(at + 0x0C, 0, Marks::BigEndian);
    GfxPut16(at + 0x0E, u16(frameH << 2), Marks::BigEndian);
    GfxPut32(at + 0x10, ptr, Marks::BigEndian);
    PlantBE8(at + 0x16, kI);
    PlantBE8(at + 0x17, k8b);
    GfxPut16(at + 0x18, 0, Marks::BigEndian);
    GfxPut16(at + 0x1A, flip, Marks::BigEndian);
    GfxPut16(at + 0x1C, scaleW, Marks::BigEndian);
    GfxPut16(at + 0x1E, scaleW, Marks::BigEndian);
}

TEST_F(GfxRects, BackgroundsCopyScaledClippedFlipped) {
    // A 64 x 32 I8 image.
    struct {
        const char* name;
        bool oneCycle;
        u16 imageX, frameX, frameW, flip, scale;
        Drawn want;  // u normalised to the image's 64 texels
    } cases[] = {
        {"copy ignores the scale", false, 0, 0, 64, 0, 2048, {0, 64, 0, 1}},
        {"one cycle at scale 2 shows half", true, 0, 0, 64, 0, 2048, {0, 64, 0, 0.5f}},
        {"one cycle scale field 0 is 1", true, 0, 0, 64, 0, 0, {0, 64, 0, 1}},
        {"clipped: from texel 16, 32 wide at x 100", true, 16, 100, 32, 0, 1024, {100, 132, 0.25f, 0.75f}},
        {"flipped in s", false, 0, 0, 64, 1, 1024, {0, 64, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GfxTestSetUp();
        PutTexBytes(kTex, std::vector<u8>(64 * 32, 0x80), TexMarks::BigEndian);
        putBg(kObj, c.imageX, 64, s16(c.frameX), c.frameW, 32, 32, kTex, c.flip, c.scale);
        DlBuilder d(kList);
        d.ucode(kS2dexText);
        CombineTexel0(d);
        // Cycle type 2 is copy mode. It is paired with command 0x0A, while 0x09 draws the scaled
        // background in one-cycle mode.
        if (!c.oneCycle) CycleType(d, 2);
        d.cmd(c.oneCycle ? 0x09000000 : 0x0A000000, kObj).end();
        gfx_run(d.host(), 0);
        EXPECT_EQ(Rec().named("upload_texture"), (std::vector<std::string>{"upload_texture(64,32)"}));
        ASSERT_EQ(Rec().draws.size(), 1u);
        Drawn got = drawnRect(0, 6);
        EXPECT_NEAR(got.ulx, c.want.ulx, 1e-3f);
        EXPECT_NEAR(got.lrx, c.want.lrx, 1e-3f);
        EXPECT_FLOAT_EQ(got.uUl, c.want.uUl);
        EXPECT_FLOAT_EQ(got.uUr, c.want.uUr);
    }
}

TEST_F(GfxRects, EmptyBackgroundDrawsNothing) {
    // Each row zeroes one thing: the image height, its address or its width. The frame stays 64 x
    // 32, so an empty frame cannot be the reason that nothing is drawn.
    struct {
        u16 imageW, imageH;
        u32 ptr;
    } cases[] = {{64, 0, kTex}, {64, 32, 0}, {0, 32, kTex}};
    for (const auto& c : cases) {
        GfxTestSetUp();
        putBg(kObj, 0, c.imageW, 0, 64, c.imageH, 32, c.ptr, 0, 1024);
        DlBuilder d(kList);
        d.ucode(kS2dexText).cmd(0x0A000000, kObj).end();
        gfx_run(d.host(), 0);
        EXPECT_TRUE(Rec().draws.empty()) << c.imageW << "x" << c.imageH << " at " << c.ptr;
    }
}

}  // namespace
