// Display lists interpreted into the Vulkan backend (lavapipe on the test
// command's X display, the validation layer on) and presented in its window:
// the screenshot's pixels, the X window's own pixels, and every pixel beside
// what the OpenGL backend draws from the same lists. Skipped only without a
// display; a missing device or any validation message fails.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdlgpu.h"
#include "port/fast3d/gfx_state.h"
#include "port/fast3d/gpu.h"
#include "tests/port/fast3d/kit/e2e_scenes.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gl_kit.h"
#include "tests/port/fast3d/kit/vk_kit.h"

namespace {

// The N64-style resolve for the next runs (the renderer's reset clears it).
u32 sN64Aa;

struct ShotRun {
    const char* shot;
    u32 msaa;
    bool single_shader;
};

class VkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = VkDisplayMissing(); !why.empty()) GTEST_SKIP() << why;
        messages_ = gpu_validation_messages();
    }
    void TearDown() override {
        // Releasing everything lets the validation layer report any object left alive.
        gfx_sdlgpu_reset();
        EXPECT_EQ(gpu_validation_messages(), messages_) << "the validation layer complained";
        unsetenv("GMOR_UBERSHADER");
        unsetenv("GMOR_SHOT");
        gfx_aspect_mode = 0;
        sN64Aa = 0;
        unsetenv("GMOR_NO_DIRECT");
    }
    u32 messages_ = 0;
};

// A fresh renderer on `rapi` (the Vulkan window for the Vulkan backend, the
// OpenGL kit's window otherwise), the scene built, one frame interpreted and
// presented; the screenshot is renamed to `shot` and read back.
void drawAndShoot(GfxRenderingAPI* rapi, const ShotRun& r, void (*build)(void), bool counter, Bmp* bmp, u32 w = 320,
                  u32 h = 240) {
    GameMemoryReset();
    gfx_reset_state();
    gfx_n64_aa = sN64Aa;
    g_gfx.exit_fn = [](int) {};
    setenv("GMOR_SHOT", "1", 1);
    if (r.single_shader) setenv("GMOR_UBERSHADER", "1", 1);
    else unsetenv("GMOR_UBERSHADER");
    gfx_msaa_level = r.msaa;
    gfx_show_fps = counter;
    GfxWindowManagerAPI* wapi = rapi == &gfx_sdlgpu_api ? VkWindowApi(w, h) : GlWindowApi(w, h);
    GfxInitSettings set{wapi, rapi, {"e2e", w, h, false, false, true}};
    gfx_init(&set);
    if (rapi == &gfx_sdlgpu_api) {
        ASSERT_NE(gfx_sdlgpu_device(), nullptr);
        EXPECT_EQ(gfx_sdlgpu_uber_only(), r.single_shader);
    }
    build();
    bool kept;
    {
        ShotFolder shots;
        gfx_run(Host(E2eSceneList()), 0);
        gfx_end_frame();
        gfx_present(false);
        unsetenv("GMOR_SHOT");
        kept = shots.keep("shot_1.bmp", r.shot);
    }
    ASSERT_TRUE(kept) << r.shot << " not written";
    ASSERT_TRUE(LoadBmp(r.shot, bmp));
    ASSERT_EQ(bmp->w, int(w));
    ASSERT_EQ(bmp->h, int(h));
}

void expectPoints(const char* shot, const Bmp& bmp, const std::vector<ScenePoint>& points, int dx = 0) {
    for (const ScenePoint& p : points)
        EXPECT_TRUE(Near(bmp.at(p.x + dx, p.y), p.want))
            << shot << " at " << p.x + dx << "," << p.y << " (" << p.what << "): " << Str(bmp.at(p.x + dx, p.y))
            << " want " << Str(p.want);
}

// Every pixel of a within tol per channel of b's; reports the first few that are not.
void expectSamePicture(const char* what, const Bmp& a, const Bmp& b, int tol = 2) {
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    int bad = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++)
            if (!Near(a.at(x, y), b.at(x, y), tol) && bad++ < 5)
                ADD_FAILURE() << what << " at " << x << "," << y << ": " << Str(a.at(x, y)) << " against "
                              << Str(b.at(x, y));
    EXPECT_EQ(bad, 0) << what << ": pixels apart by more than " << tol;
}

const ShotRun kRuns[] = {
    {"vk_e2e_msaa1_specialised.bmp", 1, false},
    {"vk_e2e_msaa1_single_shader.bmp", 1, true},
    {"vk_e2e_msaa4_specialised.bmp", 4, false},
    {"vk_e2e_msaa4_single_shader.bmp", 4, true},
};

TEST_F(VkEndToEnd, TheShadedSceneReachesTheScreenshot) {
    for (const ShotRun& r : kRuns) {
        Bmp bmp;
        drawAndShoot(&gfx_sdlgpu_api, r, BuildShadedScene, true, &bmp);
        if (HasFatalFailure()) return;
        expectPoints(r.shot, bmp, ShadedScenePoints());
    }
}

TEST_F(VkEndToEnd, TexturedQuadFillRectangleAndSprite) {
    for (const ShotRun& r : kRuns) {
        Bmp bmp;
        drawAndShoot(&gfx_sdlgpu_api, r, BuildTexturedScene, false, &bmp);
        if (HasFatalFailure()) return;
        expectPoints(r.shot, bmp, TexturedScenePoints());
    }
}

// The same lists through both backends: every pixel within 2 per channel.
TEST_F(VkEndToEnd, EveryPixelMatchesOpenGL) {
    struct Scene {
        const char* name;
        void (*build)(void);
        bool counter;
    };
    for (const Scene& s : {Scene{"shaded", BuildShadedScene, true}, Scene{"textured", BuildTexturedScene, false}})
        for (u32 msaa : {1u, 4u}) {
            std::string gl_shot = std::string("parity_gl_") + s.name + (msaa > 1 ? "_msaa4.bmp" : ".bmp");
            std::string vk_shot = std::string("parity_vk_") + s.name + (msaa > 1 ? "_msaa4.bmp" : ".bmp");
            Bmp gl_bmp, vk_bmp;
            drawAndShoot(&gfx_opengl_api, {gl_shot.c_str(), msaa, false}, s.build, s.counter, &gl_bmp);
            if (HasFatalFailure()) return;
            drawAndShoot(&gfx_sdlgpu_api, {vk_shot.c_str(), msaa, false}, s.build, s.counter, &vk_bmp);
            if (HasFatalFailure()) return;
            expectSamePicture(vk_shot.c_str(), vk_bmp, gl_bmp);
        }
}

// The N64-style resolve of the edge fixture: the same as OpenGL's within 2,
// and the edge column differs from the plain resolve's.
TEST_F(VkEndToEnd, TheN64AaEdgeMatchesOpenGLAndBlendsTheEdge) {
    sN64Aa = 1;
    Bmp gl_bmp, vk_bmp, plain;
    drawAndShoot(&gfx_opengl_api, {"parity_gl_n64aa_edge.bmp", 4, false}, BuildAaEdgeScene, false, &gl_bmp);
    if (HasFatalFailure()) return;
    drawAndShoot(&gfx_sdlgpu_api, {"parity_vk_n64aa_edge.bmp", 4, false}, BuildAaEdgeScene, false, &vk_bmp);
    if (HasFatalFailure()) return;
    expectSamePicture("N64 AA edge", vk_bmp, gl_bmp);
    gfx_sdlgpu_reset();
    sN64Aa = 0;
    drawAndShoot(&gfx_sdlgpu_api, {"vk_plain_edge.bmp", 4, false}, BuildAaEdgeScene, false, &plain);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Near(vk_bmp.at(100, 120), {255, 0, 0, 255})) << Str(vk_bmp.at(100, 120));
    EXPECT_TRUE(Near(vk_bmp.at(220, 120), {0, 0, 0, 255})) << Str(vk_bmp.at(220, 120));
    EXPECT_FALSE(Near(vk_bmp.at(160, 120), plain.at(160, 120), 8))
        << Str(vk_bmp.at(160, 120)) << " against the plain " << Str(plain.at(160, 120));
}

// A window wider than 4:3 with aspect mode 0: the game frame in the centre
// columns, black bars beside it, the counter top left of the window; the X
// window's own pixels are the screenshot's, upright, whether the frame goes
// straight to the swapchain or through the window framebuffer.
TEST_F(VkEndToEnd, TheWindowShowsTheScreenshotPillarboxedDirectOrNot) {
    const u32 w = 426, h = 240;
    const int bar = (426 - 320) / 2;
    for (bool no_direct : {false, true}) {
        if (no_direct) setenv("GMOR_NO_DIRECT", "1", 1);
        else unsetenv("GMOR_NO_DIRECT");
        const char* name = no_direct ? "vk_window_no_direct.bmp" : "vk_window_direct.bmp";
        Bmp bmp;
        drawAndShoot(&gfx_sdlgpu_api, {name, 1, false}, BuildTexturedScene, true, &bmp, w, h);
        if (HasFatalFailure()) return;
        std::vector<ScenePoint> points = TexturedScenePoints();
        // The counter covers the picture's top-left corner point.
        for (ScenePoint& p : points)
            if (p.x < 40 && p.y < 12) p.x = 40;
        expectPoints(name, bmp, points, bar);
        for (int y : {0, 120, 239}) {
            EXPECT_TRUE(Near(bmp.at(bar - 1, y), {0, 0, 0, 255})) << name << " left bar at " << y;
            EXPECT_TRUE(Near(bmp.at(int(w) - bar, y), {0, 0, 0, 255})) << name << " right bar at " << y;
        }
        EXPECT_TRUE(Near(bmp.at(3, 3), {255, 255, 51, 255})) << name << " counter: " << Str(bmp.at(3, 3));
        EXPECT_TRUE(Near(bmp.at(4, 5), {0, 0, 0, 255})) << name << " inside the counter's 0";

        // A second frame without a screenshot reaches the swap with the
        // direct presentation still pending.
        gfx_run(Host(E2eSceneList()), 0);
        gfx_end_frame();
        gfx_present(false);
        // The presentation engine may still be putting the image up: wait for
        // the GPU, then give the X server a moment (up to a second) to show it.
        gpu_wait_idle(gfx_sdlgpu_device());
        int xw = 0, xh = 0, bad = 0;
        std::vector<Px> win;
        // The counter's number may have changed between the two frames (it
        // follows the real clock); its box is checked on its own.
        auto inCounter = [](int x, int y) { return x < 2 + 4 * 3 + 1 + 2 && y < 2 + 7; };
        auto mismatches = [&](bool report) {
            int n = 0;
            for (int y = 0; y < xh; y++)
                for (int x = 0; x < xw; x++)
                    if (!inCounter(x, y) && !Near(win[size_t(y) * xw + x], bmp.at(x, y)) && n++ < 5 && report)
                        ADD_FAILURE() << name << " window at " << x << "," << y << ": "
                                      << Str(win[size_t(y) * xw + x]) << " shot " << Str(bmp.at(x, y));
            return n;
        };
        for (int tries = 0; tries < 50; tries++) {
            win = VkWindowPixels(&xw, &xh);
            if (xw == int(w) && xh == int(h) && mismatches(false) == 0) break;
            SDL_Delay(20);
        }
        ASSERT_EQ(xw, int(w));
        ASSERT_EQ(xh, int(h));
        bad = mismatches(true);
        bool yellow = false;
        for (int y = 2; y < 9; y++)
            for (int x = 2; x < 7; x++) yellow |= Near(win[size_t(y) * xw + x], {255, 255, 51, 255});
        EXPECT_TRUE(yellow) << name << ": no counter top left in the window";
        EXPECT_TRUE(Near(win[size_t(2) * xw + 2], {0, 0, 0, 255})) << name << ": the counter's box";
        EXPECT_EQ(bad, 0) << name;
        gfx_sdlgpu_reset();
    }
    unsetenv("GMOR_NO_DIRECT");
}

}  // namespace
