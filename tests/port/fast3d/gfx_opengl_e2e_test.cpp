// A display list interpreted into the OpenGL backend and presented in the
// window, the picture saved by the renderer's screenshot switch and checked
// at chosen points. The BMP files stay in the test folder for a person to see.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gl_kit.h"

namespace {

// The real window, opened once, declared to the renderer as 320 x 240.
void wInitOnce(const GfxWindowInitSettings*) {
    static bool open;
    if (open) return;
    open = true;
    GfxWindowInitSettings set{"e2e", u32(kGlWindowW), u32(kGlWindowH), false, false, true};
    gfx_sdl.init(&set);
}
void wDims(u32* w, u32* h, s32* x, s32* y) {
    *w = 320, *h = 240;
    if (x) *x = 0;
    if (y) *y = 0;
}

constexpr u32 kDl = 0x80200000, kMtx = 0x80201000, kVtx = 0x80202000;

// Left half: a red quad. Right half: blue at the bottom shading to white at the top.
void buildScene(void) {
    const float ortho[4][4] = {{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutMatrix(kMtx, ortho, Marks::BigEndian);
    GfxPutVertices(kVtx,
                   {{-100, -100, 0, 0, 0, {255, 0, 0, 255}},
                    {0, -100, 0, 0, 0, {255, 0, 0, 255}},
                    {0, 100, 0, 0, 0, {255, 0, 0, 255}},
                    {-100, 100, 0, 0, 0, {255, 0, 0, 255}},
                    {0, -100, 0, 0, 0, {0, 0, 255, 255}},
                    {100, -100, 0, 0, 0, {0, 0, 255, 255}},
                    {100, 100, 0, 0, 0, {255, 255, 255, 255}},
                    {0, 100, 0, 0, 0, {255, 255, 255, 255}}},
                   Marks::BigEndian);
    // The combiner passes the shade colour: (0 - 0) * 0 + shade in both channels.
    u32 w0, w1;
    GfxCombineWords({15, 15, 31, 4, 7, 7, 7, 4, 15, 15, 31, 4, 7, 7, 7, 4}, &w0, &w1);
    DlBuilder dl(kDl);
    dl.mtx(kMtx, 2 | 4)
        .geometry(0xFFFFFFFF, 0)
        .combine(w0, w1)
        .vtx(8, 0, kVtx)
        .tri2(0, 1, 2, 0, 2, 3)
        .tri2(4, 5, 6, 4, 6, 7)
        .end();
}

struct E2eCase {
    const char* shot;
    u32 msaa;
    bool single_program;
};
const E2eCase kRuns[] = {
    {"e2e_shaded.bmp", 1, false},
    {"e2e_shaded_msaa4_single_program.bmp", 4, true},
};

TEST(GlEndToEnd, AnInterpretedListReachesTheScreenshot) {
    for (const E2eCase& c : kRuns) {
        GameMemoryReset();
        gfx_reset_state();
        g_gfx.exit_fn = [](int) {};
        setenv("GMOR_SHOT", "1", 1);
        if (c.single_program) setenv("GMOR_UBERSHADER", "1", 1);
        else unsetenv("GMOR_UBERSHADER");
        gfx_msaa_level = c.msaa;
        gfx_show_fps = true;
        static GfxWindowManagerAPI wapi;
        wapi = gfx_sdl;
        wapi.init = wInitOnce;
        wapi.get_dimensions = wDims;
        GfxInitSettings set{&wapi, &gfx_opengl_api, {"e2e", 320, 240, false, false, true}};
        gfx_init(&set);
        EXPECT_EQ(gfx_opengl_facts().uber, c.single_program);
        EXPECT_EQ(gfx_opengl_framebuffer(g_gfx.game_fb)->msaa_level, c.msaa);

        buildScene();
        remove("shot_1.bmp");
        gfx_run(Host(kDl), 0);
        gfx_end_frame();
        gfx_present(false);
        ASSERT_EQ(rename("shot_1.bmp", c.shot), 0) << c.shot << " not written";
        Bmp bmp;
        ASSERT_TRUE(LoadBmp(c.shot, &bmp));
        ASSERT_EQ(bmp.w, 320);
        ASSERT_EQ(bmp.h, 240);
        struct Point {
            int x, y;
            Px want;
        } points[] = {
            {80, 120, {255, 0, 0, 255}},     {150, 200, {255, 0, 0, 255}},
            {240, 120, {128, 128, 255, 255}},  // halfway up the shading
            {240, 238, {1, 1, 255, 255}},      {240, 1, {254, 254, 255, 255}},
            {3, 3, {255, 255, 51, 255}},       // the counter's '0' over the picture
            {4, 5, {0, 0, 0, 255}},
        };
        for (const Point& p : points)
            EXPECT_TRUE(Near(bmp.at(p.x, p.y), p.want)) << c.shot << " at " << p.x << "," << p.y << ": "
                                                        << Str(bmp.at(p.x, p.y)) << " want " << Str(p.want);
    }
    unsetenv("GMOR_SHOT");
    unsetenv("GMOR_UBERSHADER");
}

}  // namespace
