// Display lists interpreted into the Vulkan backend (lavapipe on the test
// command's X display, the validation layer on) and presented in its window:
// the screenshot's pixels, the X window's own pixels, and every pixel beside
// what the OpenGL backend draws from the same lists. Skipped only without a
// display; a missing device or any validation message fails.
#include <gtest/gtest.h>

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

struct ShotRun {
    const char* shot;
    u32 msaa;
    bool single_shader;
};

class VkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VkHaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY unset): run under xvfb-run";
        messages_ = gpu_validation_messages();
    }
    void TearDown() override {
        // Releasing everything lets the validation layer report any object left alive.
        gfx_sdlgpu_reset();
        EXPECT_EQ(gpu_validation_messages(), messages_) << "the validation layer complained";
        unsetenv("GMOR_UBERSHADER");
        unsetenv("GMOR_SHOT");
        gfx_aspect_mode = 0;
        gfx_n64_aa = 0;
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

}  // namespace
