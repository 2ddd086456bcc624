// The N64-style anti-aliasing resolve: a vertical edge drawn into a 4x
// multisampled game framebuffer, presented and read back from the screenshot.
// Edge pixels move toward their 3 x 3 average by how far their samples
// disagree; pixels whose samples agree come out as the plain resolve has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_state.h"
#include "port/src/config.h"
#include "port/src/log.h"
#include "tests/port/fast3d/kit/gfx_kit.h"
#include "tests/port/fast3d/kit/gl_kit.h"

namespace {

constexpr u32 kDl = 0x80200000, kMtx = 0x80201000, kVtx = 0x80202000;

// Red left of x = 160.75 in a 320-pixel framebuffer, black right of it: the
// edge runs through column 160, covering three of its four samples with red
// (in the standard 4x pattern; the test reads the count back).
void buildEdge(void) {
    const float m[4][4] = {{1.0f / 640, 0, 0, 0}, {0, 1.0f / 320, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}};
    GfxPutShadedQuads(kDl, kMtx, kVtx, m,
                      {{-700, -400, 0, 0, 0, {255, 0, 0, 255}},
                       {3, -400, 0, 0, 0, {255, 0, 0, 255}},
                       {3, 400, 0, 0, 0, {255, 0, 0, 255}},
                       {-700, 400, 0, 0, 0, {255, 0, 0, 255}},
                       {3, -400, 0, 0, 0, {0, 0, 0, 255}},
                       {700, -400, 0, 0, 0, {0, 0, 0, 255}},
                       {700, 400, 0, 0, 0, {0, 0, 0, 255}},
                       {3, 400, 0, 0, 0, {0, 0, 0, 255}}});
}

// Draws the edge with the given settings and returns the picture. winW x winH
// is the window size the renderer is told; the game framebuffer is 320 x 240
// in every case (internal height 240 when the window is larger).
Bmp drawEdge(bool n64aa, const char* name, u32 winW = 320, u32 winH = 240) {
    GameMemoryReset();
    gfx_reset_state();
    g_gfx.exit_fn = [](int) {};
    setenv("GMOR_SHOT", "1", 1);
    gfx_msaa_level = 4;
    gfx_n64_aa = n64aa;
    gfx_internal_height = winH == 240 ? 0 : 240;
    GfxInitSettings set{GlWindowApi(winW, winH), &gfx_opengl_api, {"n64 aa", 320, 240, false, false, true}};
    gfx_init(&set);
    buildEdge();
    Bmp bmp;
    bool kept;
    {
        ShotFolder shots;
        gfx_run(Host(kDl), 0);
        gfx_end_frame();
        gfx_present(false);
        unsetenv("GMOR_SHOT");
        kept = shots.keep("shot_1.bmp", name);
    }
    if (kept) LoadBmp(name, &bmp);
    return bmp;
}

// Red of column x on the middle row.
int red(const Bmp& b, int x) { return b.at(x, 120).r; }

// The result the blend promises for column 160, from the plain resolve's
// sample averages of columns 159 to 161 (every row alike on a vertical edge).
double expectedEdge(const Bmp& plain, double strength, int* covered) {
    double p159 = red(plain, 159), p160 = red(plain, 160), p161 = red(plain, 161);
    int k = int(std::lround(p160 * 4 / 255));
    *covered = k;
    // Coverage is kept in 8 bits.
    double coverage = std::round(std::max(k, 4 - k) / 4.0 * 255) / 255;
    double w = std::min(1.0, std::max(0.0, (1 - coverage) * strength));
    double avg9 = (p159 + p160 + p161) / 3;
    return p160 * (1 - w) + avg9 * w;
}

TEST(N64AntiAliasing, EdgePixelsBlendTowardTheirNeighboursAndInteriorsStaySharp) {
    Bmp plain = drawEdge(false, "n64aa_plain.bmp");
    ASSERT_EQ(plain.w, 320);
    Bmp aa = drawEdge(true, "n64aa_vi.bmp");
    ASSERT_EQ(aa.w, 320);
    EXPECT_TRUE(gfx_opengl_framebuffer(g_gfx.game_fb)->msaa_is_texture);

    int covered = 0;
    double want = expectedEdge(plain, 1.0, &covered);
    ASSERT_TRUE(covered >= 1 && covered <= 3) << "column 160 is no edge: " << red(plain, 160);
    EXPECT_EQ(covered, 3);  // the standard 4x pattern
    EXPECT_NEAR(red(aa, 160), want, 2.0) << "plain " << red(plain, 160);
    EXPECT_GT(std::abs(red(aa, 160) - red(plain, 160)), 5) << "the edge was not blended";
    // Columns whose samples agree are unchanged, next to the edge and far from it.
    for (int x : {0, 80, 159, 161, 240, 319})
        for (int y : {0, 120, 239})
            EXPECT_TRUE(Near(aa.at(x, y), plain.at(x, y))) << x << "," << y << ": " << Str(aa.at(x, y)) << " plain "
                                                           << Str(plain.at(x, y));
}

TEST(N64AntiAliasing, StrengthZeroGivesThePlainSampleAverage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_N64AA_STRENGTH", "-3", 1);
    EXPECT_EXIT(
        {
            Bmp plain = drawEdge(false, "n64aa_plain_s0.bmp");
            Bmp aa = drawEdge(true, "n64aa_strength0.bmp");
            int bad = plain.w != 320 || aa.w != 320;
            for (int x = 150; x < 170 && !bad; x++) bad |= !Near(aa.at(x, 120), plain.at(x, 120));
            fprintf(stderr, "edge %d plain %d\n", aa.w ? red(aa, 160) : -1, plain.w ? red(plain, 160) : -1);
            exit(bad);
        },
        testing::ExitedWithCode(0), "N64 AA: VI resolve ready");
    unsetenv("GMOR_N64AA_STRENGTH");
}

// Without multisample textures the colour stays in a renderbuffer, which the
// VI passes cannot read: the plain resolve serves.
TEST(N64AntiAliasing, WithoutMultisampleTexturesThePlainResolveServes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_multisample", 1);
    EXPECT_EXIT(
        {
            Bmp plain = drawEdge(false, "n64aa_plain_nomst.bmp");
            Bmp aa = drawEdge(true, "n64aa_nomst.bmp");
            int bad = plain.w != 320 || aa.w != 320 || gfx_opengl_framebuffer(g_gfx.game_fb)->msaa_is_texture;
            for (int x = 150; x < 170 && !bad; x++) bad |= !Near(aa.at(x, 120), plain.at(x, 120));
            fprintf(stderr, "facts ms_tex %d edge %d plain %d\n", gfx_opengl_facts().multisample_textures,
                    aa.w ? red(aa, 160) : -1, plain.w ? red(plain, 160) : -1);
            exit(bad);
        },
        testing::ExitedWithCode(0), "facts ms_tex 0 edge");
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

// Largest distance of v from the nearest of the three edge columns' values.
int offSet(const Bmp& scaled, int x, const Bmp& aa) {
    int v = scaled.at(x, 240).r, best = 255;
    for (int c = 159; c <= 161; c++) best = std::min(best, std::abs(v - red(aa, c)));
    return best;
}

// Scaled 2x to the window: linear filtering by default gives in-between
// values around the edge; GMOR_N64AA_SOFT=0 keeps the framebuffer's own.
TEST(N64AntiAliasing, TheSoftSwitchChoosesLinearOrNearestScaling) {
    Bmp aa = drawEdge(true, "n64aa_fb.bmp");
    Bmp soft = drawEdge(true, "n64aa_soft.bmp", 640, 480);
    ASSERT_EQ(soft.w, 640);
    int most = 0;
    for (int x = 314; x <= 326; x++) most = std::max(most, offSet(soft, x, aa));
    EXPECT_GT(most, 8) << "no in-between value: not filtered";

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("GMOR_N64AA_SOFT", "0", 1);
    EXPECT_EXIT(
        {
            Bmp fb = drawEdge(true, "n64aa_fb_nearest.bmp");
            Bmp sharp = drawEdge(true, "n64aa_nearest.bmp", 640, 480);
            int worst = sharp.w == 640 ? 0 : 255;
            for (int x = 314; x <= 326 && sharp.w == 640; x++) worst = std::max(worst, offSet(sharp, x, fb));
            fprintf(stderr, "nearest off by %d\n", worst);
            exit(worst <= 2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "nearest off by");
    unsetenv("GMOR_N64AA_SOFT");
}

// Calls that make the driver finish its queued work or answer from it: on a
// threaded driver each one waits for everything sent before it.
struct Stalls {
    int finish, readPixels, getIntegerv, getFloatv, isEnabled, getError, status;
    int total() const { return finish + readPixels + getIntegerv + getFloatv + isEnabled + getError + status; }
} sStalls;
GlApi sReal;
void APIENTRY spyFinish(void) { sStalls.finish++, sReal.Finish(); }
void APIENTRY spyReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p) {
    sStalls.readPixels++, sReal.ReadPixels(x, y, w, h, f, t, p);
}
void APIENTRY spyGetIntegerv(GLenum what, GLint* v) { sStalls.getIntegerv++, sReal.GetIntegerv(what, v); }
void APIENTRY spyGetFloatv(GLenum what, GLfloat* v) { sStalls.getFloatv++, sReal.GetFloatv(what, v); }
GLboolean APIENTRY spyIsEnabled(GLenum cap) { return sStalls.isEnabled++, sReal.IsEnabled(cap); }
GLenum APIENTRY spyGetError(void) { return sStalls.getError++, sReal.GetError(); }
GLenum APIENTRY spyStatus(GLenum target) { return sStalls.status++, sReal.CheckFramebufferStatus(target); }

void spyOnStalls(bool on) {
    if (!on) {
        gl = sReal;
        return;
    }
    sReal = gl;
    sStalls = Stalls{};
    gl.Finish = spyFinish;
    gl.ReadPixels = spyReadPixels;
    gl.GetIntegerv = spyGetIntegerv;
    gl.GetFloatv = spyGetFloatv;
    gl.IsEnabled = spyIsEnabled;
    gl.GetError = spyGetError;
    gl.CheckFramebufferStatus = spyStatus;
}

// The first frame builds the resolve's programs and learns the driver's
// limits; every frame after it only sends work.
TEST(N64AntiAliasing, FramesAfterTheFirstNeitherWaitForTheDriverNorAskItForState) {
    struct Case {
        bool n64aa;
        u32 winW, winH;
    } cases[] = {{true, 320, 240}, {true, 640, 480}, {false, 640, 480}};
    for (const Case& c : cases) {
        GameMemoryReset();
        gfx_reset_state();
        g_gfx.exit_fn = [](int) {};
        gfx_msaa_level = 4;
        gfx_n64_aa = c.n64aa;
        gfx_internal_height = c.winH == 240 ? 0 : 240;
        GfxInitSettings set{GlWindowApi(c.winW, c.winH), &gfx_opengl_api, {"stalls", c.winW, c.winH, false, false, true}};
        gfx_init(&set);
        buildEdge();
        for (int frame = 1; frame <= 4; frame++) {
            if (frame == 2) spyOnStalls(true);
            gfx_run(Host(kDl), 0);
            gfx_end_frame();
            gfx_present(false);
        }
        spyOnStalls(false);
        EXPECT_EQ(gfx_opengl_framebuffer(g_gfx.game_fb)->msaa_is_texture, c.n64aa);
        EXPECT_EQ(sStalls.total(), 0) << (c.n64aa ? "N64 AA " : "plain ") << c.winW << "x" << c.winH << ": finish "
                                      << sStalls.finish << " read-back " << sStalls.readPixels << " glGetIntegerv "
                                      << sStalls.getIntegerv << " glGetFloatv " << sStalls.getFloatv
                                      << " glIsEnabled " << sStalls.isEnabled << " glGetError " << sStalls.getError
                                      << " status " << sStalls.status;
    }
}

// The resolve puts back what the backend last set, even after the state
// cache forgot it at a frame's start.
TEST(N64AntiAliasing, TheResolvePutsBackTheViewportAndTheSwitchesTheBackendSet) {
    struct Case {
        bool depth, blend;
    } cases[] = {{true, true}, {false, false}, {true, false}, {false, true}};
    drawEdge(true, "n64aa_restore.bmp");
    GfxRenderingAPI& api = gfx_opengl_api;
    for (const Case& c : cases) {
        api.start_draw_to_framebuffer(g_gfx.game_fb, 1.0f);
        api.set_viewport(3, 4, 50 + c.depth, 60 + c.blend);
        api.set_depth_mode(c.depth, c.depth, c.depth, false, 0);
        api.set_use_alpha(c.blend, false);
        api.start_frame();  // the cache forgets; the driver does not
        api.resolve_n64_aa(0, g_gfx.game_fb);
        GLint vp[4] = {0, 0, 0, 0};
        gl.GetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(vp[0], 3);
        EXPECT_EQ(vp[1], 4);
        EXPECT_EQ(vp[2], 50 + c.depth);
        EXPECT_EQ(vp[3], 60 + c.blend);
        EXPECT_EQ(gl.IsEnabled(GL_DEPTH_TEST), GLboolean(c.depth)) << c.depth << c.blend;
        EXPECT_EQ(gl.IsEnabled(GL_BLEND), GLboolean(c.blend)) << c.depth << c.blend;
        EXPECT_EQ(gl.IsEnabled(GL_SCISSOR_TEST), GLboolean(GL_TRUE));
        EXPECT_EQ(gl.IsEnabled(GL_CULL_FACE), GLboolean(GL_FALSE));
    }
}

TEST(N64AntiAliasing, ResolvingFramebufferZeroDoesNothing) {
    drawEdge(true, "n64aa_zero.bmp");
    GlClearWindow(0.0f, 1.0f, 0.0f);
    gfx_opengl_api.resolve_n64_aa(0, 0);
    gfx_opengl_api.resolve_n64_aa(0, 99);
    EXPECT_TRUE(Near(GlWindowPixel(160, 120, 240), Px{0, 255, 0, 255})) << Str(GlWindowPixel(160, 120, 240));
}

}  // namespace
