// The OpenGL combiner programs: per-key programs and the single program draw
// the same pixels, and both match the combiner worked out by hand on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/fast3d/gfx_opengl.h"
#include "tests/port/fast3d/kit/combiner_cases.h"
#include "tests/port/fast3d/kit/gl_kit.h"

namespace {

// Draws small quads through the OpenGL backend with chosen combiner keys, reads the window back
// and compares the pixels with the same arithmetic done on the CPU. Each picture goes through
// drawFlat, which finds or makes the program for a key, builds vertices in that program's layout
// and draws two triangles. The tests that compare the modes collect the per-key results first and
// then reopen the renderer with the environment switch set, because the mode is chosen at opening.
// The other tests look at the program records: layout, lookup, uniforms and the log line.
GfxRenderingAPI& api = gfx_opengl_api;

// ---------------------------------------------------------------------------
// Drawing a case as a flat 16 x 16 quad.

u32 flatTexture(int tile, const float c[4]) {
    // One texel gives the same colour at every coordinate, so the quad's texture coordinates
    // cannot affect a case. Rounding takes 0.5 to 128, since lround moves 127.5 away from zero.
    // The caller owns the id and deletes it.
    u32 id = api.new_texture();
    api.select_texture(tile, id, false);
    u8 px[4];
    for (int i = 0; i < 4; i++) px[i] = u8(std::lround(c[i] * 255.0f));
    api.upload_texture(px, 1, 1);
    api.set_sampler_parameters(tile, false, 0, 0);
    return id;
}

// A key that was drawn before already has a program, so it is looked up first; either branch
// leaves p loaded for the draw. The assertion returns before drawing if the program's vertex size
// differs from the key's, because a wrong stride would read the vertices out of step.
void drawFlat(u64 id0, u32 id1, const CcCase& k) {
    CCFeatures f;
    gfx_cc_get_features(id0, id1, &f);
    ShaderProgram* p = api.lookup_shader(id0, id1);
    if (p) api.load_shader(p);
    else p = api.create_and_load_new_shader(id0, id1);
    ASSERT_EQ(p->num_floats, gfx_cc_vertex_floats(&f)) << k.what;
    std::vector<float> v;
    // Each row is x, y, u, v. Clip space -1 to 1 maps to texture 0 to 1, so the corner (1, -1) has
    // u = 1 and v = 0.
    const float c[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    for (auto& q : c) CcPutVertex(v, k, f, q[0], q[1], q[2], q[3]);
    api.draw_triangles(v.data(), v.size(), 2);
}

Px drawCase(const CcCase& k) {
    api.start_frame();
    api.start_draw_to_framebuffer(0, 1.0f);
    api.set_viewport(0, 0, 16, 16);
    api.set_scissor(0, 0, 16, 16);
    // With the depth test off, nothing left in the depth buffer can reject the quad. The clear
    // that follows gives blended cases a known colour to mix with.
    api.set_depth_mode(false, false, false, false, 0);
    GlClearWindow(kCcBackground[0], kCcBackground[1], kCcBackground[2]);
    u32 t0 = flatTexture(0, k.tex0), t1 = flatTexture(1, k.tex1);
    api.set_use_alpha(k.blend, false);
    drawFlat(CcKeyOf(k.c), k.opt, k);
    // The quad fills the 16 x 16 viewport, so pixel (8, 8) is well inside it and off the diagonal
    // the two triangles share.
    Px p = GlWindowPixel(8, 8, 16);
    api.delete_texture(t0);
    api.delete_texture(t1);
    return p;
}

class GlCombiner : public ::testing::Test {
protected:
    // The switch is cleared before the renderer opens, because opening is when it is read; a value
    // from the caller's shell would otherwise pick the mode.
    void SetUp() override {
        unsetenv("GMOR_UBERSHADER");
        GlTestOpen(16, 16);
    }
    void TearDown() override { unsetenv("GMOR_UBERSHADER"); }
    // Opens the renderer again in the other mode, so earlier pictures must be read back before the
    // call. A failed assertion leaves only this helper, not the test that called it.
    static void useSingleProgram() {
        setenv("GMOR_UBERSHADER", "1", 1);
        GlTestOpen(16, 16);
        ASSERT_TRUE(gfx_opengl_facts().uber);
    }
};

// Both modes are held to the CPU result, and to each other within 1, which catches two modes that
// stray from it in opposite directions.
TEST_F(GlCombiner, BothModesDrawWhatTheCombinerComputes) {
    std::vector<Px> generated;
    for (size_t i = 0; i < kCcCaseCount; i++) generated.push_back(drawCase(kCcCases[i]));
    useSingleProgram();
    for (size_t i = 0; i < kCcCaseCount; i++) {
        const CcCase& k = kCcCases[i];
        Px single = drawCase(k), want = CcExpectedPixel(k);
        EXPECT_TRUE(Near(generated[i], want)) << k.what << ": generated " << Str(generated[i]) << " want " << Str(want);
        EXPECT_TRUE(Near(single, want)) << k.what << ": single " << Str(single) << " want " << Str(want);
        EXPECT_TRUE(Near(single, generated[i], 1)) << k.what << ": " << Str(single) << " vs " << Str(generated[i]);
    }
}

// Three-point filtering of a 2 x 2 texture: every tap lands on a texel centre,
// so the result is the three-texel blend worked out here.
const u8 kTexels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};

// For pixel (8, 7), u = v = 0.53125: both offsets are 0.5625, their sum passes 1, so each becomes
// -0.4375. The taps are then white at (0.75, 0.75), blue to its left and green above it in the
// array. Red comes to 1 - 0.4375 - 0.4375 = 0.125, or 32 of 255.
double threePoint(int ch, double u, double v) {
    auto texel = [&](double s, double t) {
        // The mask wraps the index as the repeat sampler does: s = -0.25 gives floor(-0.5) = -1,
        // and -1 & 1 is texel 1.
        int x = int(std::floor(s * 2)) & 1, y = int(std::floor(t * 2)) & 1;
        return kTexels[y][x][ch] / 255.0;
    };
    double ox = u * 2 - 0.5 - std::floor(u * 2 - 0.5), oy = v * 2 - 0.5 - std::floor(v * 2 - 0.5);
    if (ox + oy >= 1) ox -= 1, oy -= 1;
    auto sgn = [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; };
    double c0 = texel(u - ox / 2, v - oy / 2);
    double c1 = texel(u - (ox - sgn(ox)) / 2, v - oy / 2);
    double c2 = texel(u - ox / 2, v - (oy - sgn(oy)) / 2);
    return c0 + std::fabs(ox) * (c1 - c0) + std::fabs(oy) * (c2 - c0);
}

std::vector<Px> drawThreePoint(void) {
    api.start_frame();
    // The filter mode goes in before the sampler parameters, whose choice of filter depends on it.
    // It is put back to linear at the end so that later draws are not affected.
    api.set_texture_filter(FILTER_THREE_POINT);
    api.start_draw_to_framebuffer(0, 1.0f);
    api.set_viewport(0, 0, 16, 16);
    api.set_scissor(0, 0, 16, 16);
    api.set_use_alpha(false, false);
    GlClearWindow(0, 0, 0);
    u32 id = api.new_texture();
    api.select_texture(0, id, false);
    api.upload_texture(&kTexels[0][0][0], 2, 2);
    api.set_sampler_parameters(0, true, 0, 0);
    CcCase k{"three-point", {{{Z, Z, Z, T0}, {Z, Z, Z, ONE}}}, SHADER_OPT_THREE_POINT, {}, {}, {}, {}, false};
    drawFlat(CcKeyOf(k.c), k.opt, k);
    std::vector<Px> out;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) out.push_back(GlWindowPixel(x, y, 16));
    api.set_texture_filter(FILTER_LINEAR);
    return out;
}

TEST_F(GlCombiner, ThreePointFilteringBlendsThreeTexels) {
    std::vector<Px> generated = drawThreePoint();
    useSingleProgram();
    std::vector<Px> single = drawThreePoint();
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            // Window rows are top first; texture row 0 is at the bottom of the quad.
            double u = (x + 0.5) / 16, v = (15 - y + 0.5) / 16;
            Px want{int(std::lround(threePoint(0, u, v) * 255)), int(std::lround(threePoint(1, u, v) * 255)),
                    int(std::lround(threePoint(2, u, v) * 255)), 255};
            const Px& g = generated[size_t(y) * 16 + x];
            const Px& s = single[size_t(y) * 16 + x];
            EXPECT_TRUE(Near(g, want)) << x << "," << y << " generated " << Str(g) << " want " << Str(want);
            EXPECT_TRUE(Near(s, g, 1)) << x << "," << y << " single " << Str(s) << " generated " << Str(g);
        }
}

// Dithered alpha: each pixel keeps its alpha or drops it to 0, about half of
// each for alpha one half, in a pattern that moves from frame to frame.
std::vector<int> drawNoise(void) {
    api.start_frame();
    api.start_draw_to_framebuffer(0, 1.0f);
    api.set_viewport(0, 0, 16, 16);
    api.set_scissor(0, 0, 16, 16);
    api.set_use_alpha(true, false);
    GlClearWindow(0, 0, 0);
    // White at alpha one half over black leaves green at 128 where the alpha is kept and 0 where
    // it is dropped, so one channel tells the two apart.
    CcCase k{"noise", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, SHADER_OPT_ALPHA | SHADER_OPT_NOISE, {{1, 1, 1, 0.5f}},
             {}, {}, {}, true};
    api.unload_shader(nullptr);
    drawFlat(CcKeyOf(k.c), k.opt, k);
    std::vector<int> out;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) out.push_back(GlWindowPixel(x, y, 16).g);
    return out;
}

// Only picture a is checked for values; b serves to count pixels that changed sides of 64. Of 256
// pixels, 52 to 203 must be kept and at least 26 must move, wide bounds that a random pattern
// meets easily and a fixed one does not.
void checkDither(const std::vector<int>& a, const std::vector<int>& b, const char* mode) {
    int kept = 0, moved = 0;
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_TRUE(std::abs(a[i] - 128) <= 2 || a[i] <= 2) << mode << " pixel " << i << " is " << a[i];
        kept += a[i] > 64;
        moved += (a[i] > 64) != (b[i] > 64);
    }
    EXPECT_GT(kept, 256 / 5) << mode;
    EXPECT_LT(kept, 256 * 4 / 5) << mode;
    EXPECT_GT(moved, 256 / 10) << mode << ": the pattern follows the frame count";
}

TEST_F(GlCombiner, NoiseDithersAlphaPerPixelAndFrame) {
    std::vector<int> g1 = drawNoise(), g2 = drawNoise();
    checkDither(g1, g2, "generated");
    useSingleProgram();
    std::vector<int> s1 = drawNoise(), s2 = drawNoise();
    checkDither(s1, s2, "single");
}

TEST_F(GlCombiner, AConstantKeyHasOnlyAPosition) {
    // This key reads no texture and no input, so a vertex is the four position floats. GL answers
    // -1 for an attribute the program does not have.
    ShaderProgram* p = api.create_and_load_new_shader(CcKeyOf(kCcCases[kCcCaseCount - 1].c), 0);
    EXPECT_EQ(p->num_floats, 4);
    EXPECT_EQ(p->num_attribs, 1);
    EXPECT_GE(p->attrib_locations[0], 0);
    EXPECT_EQ(gl.GetAttribLocation(p->opengl_program_id, "aTexCoord0"), -1);
    EXPECT_EQ(gl.GetAttribLocation(p->opengl_program_id, "aInput1"), -1);
}

TEST_F(GlCombiner, TheSameKeyFindsTheSameProgram) {
    u64 id0 = CcKeyOf(kCcCases[1].c);
    ShaderProgram* a = api.create_and_load_new_shader(id0, 0);
    EXPECT_EQ(api.lookup_shader(id0, 0), a);
    // A miss returns null and creates nothing, which drawFlat relies on to decide when to create.
    // The options are part of the key, so fog needs its own program.
    EXPECT_EQ(api.lookup_shader(id0, SHADER_OPT_FOG), nullptr);
    ShaderProgram* b = api.create_and_load_new_shader(id0, SHADER_OPT_FOG);
    EXPECT_NE(a, b);
    EXPECT_NE(a->opengl_program_id, b->opengl_program_id);
    EXPECT_EQ(api.lookup_shader(id0, 0), a);
}

TEST_F(GlCombiner, TheSingleProgramServesEveryKeyWithItsOwnUniforms) {
    useSingleProgram();
    ShaderProgram* mul = api.create_and_load_new_shader(CcKeyOf(kCcCases[1].c), 0);
    ShaderProgram* mix = api.create_and_load_new_shader(CcKeyOf(kCcCases[2].c), SHADER_OPT_ALPHA | SHADER_OPT_THREE_POINT);
    EXPECT_TRUE(mul->uber);
    // Two keys share one GL program but keep separate records, whose form, cc and opt values tell
    // that program which combiner to work out.
    EXPECT_EQ(mul->opengl_program_id, mix->opengl_program_id);
    EXPECT_EQ(mul->form[0], 2);  // a * c
    EXPECT_EQ(mix->form[0], 3);  // mix(b, a, c)
    EXPECT_EQ(mul->cc[0][0], T0);
    EXPECT_EQ(mix->cc[0][2], T0A);
    EXPECT_EQ(mul->opt[1], 1);      // texture 0 read
    EXPECT_EQ(mix->opt[1], 1 | 4);  // and three-point filtering keyed
    EXPECT_EQ(mix->opt[0], int(SHADER_OPT_ALPHA | SHADER_OPT_THREE_POINT));
    // Fixed locations: position 0, texture 0 at 1, input k at 3 + k.
    EXPECT_EQ(mix->attrib_locations[0], 0);
    EXPECT_EQ(mix->attrib_locations[1], 1);
    // The records list attributes without gaps while the locations are fixed: inputs 1 and 2 sit
    // at 3 + 1 = 4 and 3 + 2 = 5.
    EXPECT_EQ(mix->attrib_locations[2], 4);
    EXPECT_EQ(mix->attrib_locations[3], 5);
}

TEST_F(GlCombiner, TheSingleProgramIsLoggedOnce) {
    setenv("GMOR_UBERSHADER", "1", 1);
    GlTestOpen(16, 16);
    // Capture starts after the opening, so the line has to come from creating the first key's
    // program and must not come again with the second.
    testing::internal::CaptureStderr();
    api.create_and_load_new_shader(CcKeyOf(kCcCases[0].c), 0);
    api.create_and_load_new_shader(CcKeyOf(kCcCases[1].c), 0);
    std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "GL: the combiner shader is one program (GMOR_UBERSHADER)";
    size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

}  // namespace
