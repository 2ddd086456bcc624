// Display lists interpreted into the OpenGL backend and presented in the
// window, the picture saved by the renderer's screenshot switch and checked
// at chosen points. The BMP files stay in the test folder
// (build/tests/gl-artefacts) for a person to see.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/e2e_scenes.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gfx_texkit.h"
#include "tests/port/fast3d/kit/gl_kit.h"

namespace {

struct E2eCase {
    const char* shot;
    u32 msaa;
    bool single_program;
};

// A fresh renderer on the real backend for one run, the scene built by
// `build`, one frame interpreted and presented; the screenshot is renamed
// to `shot` and read back.
void drawAndShoot(const E2eCase& c, void (*build)(void), bool counter, Bmp* bmp) {
    GameMemoryReset();
    gfx_reset_state();
    g_gfx.exit_fn = [](int) {};
    setenv("GMOR_SHOT", "1", 1);
    if (c.single_program) setenv("GMOR_UBERSHADER", "1", 1);
    else unsetenv("GMOR_UBERSHADER");
    gfx_msaa_level = c.msaa;
    gfx_show_fps = counter;
    GfxInitSettings set{GlWindowApi(320, 240), &gfx_opengl_api, {"e2e", 320, 240, false, false, true}};
    gfx_init(&set);
    EXPECT_EQ(gfx_opengl_facts().uber, c.single_program);
    EXPECT_EQ(gfx_opengl_framebuffer(g_gfx.game_fb)->msaa_level, c.msaa);

    build();
    bool kept;
    {
        ShotFolder shots;
        gfx_run(Host(E2eSceneList()), 0);
        gfx_end_frame();
        gfx_present(false);
        unsetenv("GMOR_SHOT");
        unsetenv("GMOR_UBERSHADER");
        kept = shots.keep("shot_1.bmp", c.shot);
    }
    ASSERT_TRUE(kept) << c.shot << " not written";
    ASSERT_TRUE(LoadBmp(c.shot, bmp));
    ASSERT_EQ(bmp->w, 320);
    ASSERT_EQ(bmp->h, 240);
}

void expectPoints(const E2eCase& c, const Bmp& bmp, const std::vector<ScenePoint>& points) {
    for (const ScenePoint& p : points)
        EXPECT_TRUE(Near(bmp.at(p.x, p.y), p.want)) << c.shot << " at " << p.x << "," << p.y << " (" << p.what
                                                    << "): " << Str(bmp.at(p.x, p.y)) << " want " << Str(p.want);
}

const E2eCase kShadedRuns[] = {
    {"e2e_shaded.bmp", 1, false},
    {"e2e_shaded_msaa4_single_program.bmp", 4, true},
};

TEST(GlEndToEnd, AnInterpretedListReachesTheScreenshot) {
    for (const E2eCase& c : kShadedRuns) {
        Bmp bmp;
        drawAndShoot(c, BuildShadedScene, true, &bmp);
        if (HasFatalFailure()) return;
        expectPoints(c, bmp, ShadedScenePoints());
    }
}

const E2eCase kTexturedRuns[] = {
    {"e2e_ci4_fill_sprite.bmp", 1, false},
    {"e2e_ci4_fill_sprite_msaa4_single_program.bmp", 4, true},
};

TEST(GlEndToEnd, TexturedQuadFillRectangleAndSprite) {
    std::vector<ScenePoint> points = TexturedScenePoints();
    // Checked against the layout by hand: the flip puts green top-left.
    EXPECT_TRUE(Near(TexturedSpriteAt(212, 92), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(TexturedSpriteAt(236, 116), {0, 0, 255, 255}));
    // The first pixel of texel 1 and of texel 0 are apart in colour.
    EXPECT_FALSE(Near(TexturedQuadPoint(1, 3, 0.15f).want, TexturedQuadPoint(0, 3, 0.5f).want));

    for (const E2eCase& c : kTexturedRuns) {
        Bmp bmp;
        drawAndShoot(c, BuildTexturedScene, false, &bmp);
        if (HasFatalFailure()) return;
        expectPoints(c, bmp, points);
    }
}

}  // namespace
