// The OpenGL combiner programs: per-key programs and the single program draw
// the same pixels, and both match the combiner worked out by hand on the CPU.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/fast3d/gfx_opengl.h"
#include "tests/port/fast3d/kit/gl_kit.h"

namespace {

GfxRenderingAPI& api = gfx_opengl_api;

enum : u8 { Z = SHADER_0, I1 = 1, I2 = 2, I3 = 3, T0 = SHADER_TEXEL0, T0A = SHADER_TEXEL0A, T1 = SHADER_TEXEL1,
            ONE = SHADER_1, CMB = SHADER_COMBINED };

struct CcCase {
    const char* what;
    u8 c[2][2][4];  // [cycle][colour, alpha][a, b, c, d] of (a - b) * c + d
    u32 opt;
    float in[3][4];  // vertex inputs 1 to 3
    float tex0[4], tex1[4];
    float fog[4];
    bool blend;
};

const CcCase kCases[] = {
    {"single input", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, 0, {{0.2f, 0.4f, 0.6f, 1}}, {}, {}, {}, false},
    {"multiply", {{{T0, Z, I1, Z}, {Z, Z, Z, ONE}}}, 0, {{0.8f, 0.6f, 0.4f, 1}}, {0.5f, 1, 0.25f, 1}, {}, {}, false},
    {"mix by texture alpha", {{{I1, I2, T0A, I2}, {Z, Z, Z, ONE}}}, 0, {{1, 0, 0, 1}, {0, 0, 1, 1}},
     {0, 0, 0, 0.25f}, {}, {}, false},
    {"general form", {{{I1, I2, I3, T0}, {Z, Z, Z, ONE}}}, 0,
     {{0.9f, 0.5f, 0.3f, 1}, {0.1f, 0.25f, 0.3f, 1}, {0.5f, 0.5f, 0.5f, 1}}, {0.2f, 0.2f, 0.2f, 1}, {}, {}, false},
    // 2.0 wraps around to below 0; 1.2 comes back as itself and clamps to 1.
    {"overflow wraps", {{{I1, Z, ONE, I2}, {Z, Z, Z, ONE}}}, 0, {{1, 0.6f, 0.2f, 1}, {1, 0.6f, 0.2f, 1}}, {}, {},
     {}, false},
    {"two cycles", {{{T0, Z, I1, Z}, {Z, Z, Z, ONE}}, {{CMB, Z, I2, Z}, {Z, Z, Z, ONE}}}, SHADER_OPT_2CYC,
     {{1, 0.5f, 0.5f, 1}, {0.5f, 1, 0.5f, 1}}, {0.5f, 0.5f, 1, 1}, {}, {}, false},
    // Cycle 0 gives red 1.6, which wraps to -0.42 before cycle 1 halves it
    // (red then clamps to 0; unwrapped it would be 0.8).
    {"two cycles: cycle 0 wraps", {{{I1, Z, ONE, I2}, {Z, Z, Z, ONE}}, {{CMB, Z, I3, Z}, {Z, Z, Z, ONE}}},
     SHADER_OPT_2CYC, {{1, 0.6f, 0.2f, 1}, {0.6f, 0.2f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 1}}, {}, {}, {}, false},
    {"second texture", {{{T0, Z, T1, Z}, {Z, Z, Z, ONE}}}, 0, {}, {1, 0.5f, 0.25f, 1}, {0.5f, 1, 1, 1}, {}, false},
    {"fog", {{{Z, Z, Z, I1}, {Z, Z, Z, ONE}}}, SHADER_OPT_FOG, {{1, 0, 0, 1}}, {}, {}, {0, 0, 1, 0.25f}, false},
    {"colour and alpha apart", {{{Z, Z, Z, I1}, {T0, Z, I2, Z}}}, SHADER_OPT_ALPHA,
     {{1, 1, 1, 1}, {0, 0, 0, 0.5f}}, {0, 0, 0, 0.5f}, {}, {}, true},
    {"colour and alpha alike", {{{T0, Z, I1, Z}, {T0, Z, I1, Z}}}, SHADER_OPT_ALPHA, {{1, 0.5f, 1, 0.5f}},
     {0.5f, 1, 0.5f, 1}, {}, {}, true},
    {"texture edge kept", {{{Z, Z, Z, I1}, {Z, Z, Z, T0}}}, SHADER_OPT_ALPHA | SHADER_OPT_TEXTURE_EDGE,
     {{1, 0.5f, 0, 1}}, {0, 0, 0, 0.5f}, {}, {}, true},
    {"texture edge discarded", {{{Z, Z, Z, I1}, {Z, Z, Z, T0}}}, SHADER_OPT_ALPHA | SHADER_OPT_TEXTURE_EDGE,
     {{1, 0.5f, 0, 1}}, {0, 0, 0, 0.1f}, {}, {}, true},
    {"alpha threshold discards", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, SHADER_OPT_ALPHA | SHADER_OPT_ALPHA_THRESHOLD,
     {{1, 1, 0, 0.02f}}, {}, {}, {}, false},
    {"alpha threshold passes", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, SHADER_OPT_ALPHA | SHADER_OPT_ALPHA_THRESHOLD,
     {{1, 1, 0, 0.05f}}, {}, {}, {}, false},
    {"constant one", {{{Z, Z, Z, ONE}, {Z, Z, Z, ONE}}}, 0, {}, {}, {}, {}, false},
};

const float kBackground[3] = {0.25f, 0.5f, 0.75f};

u64 keyOf(const u8 c[2][2][4]) {
    u64 id = 0;
    for (int cy = 0; cy < 2; cy++)
        for (int ch = 0; ch < 2; ch++)
            for (int i = 0; i < 4; i++) id |= u64(c[cy][ch][i]) << gfx_cc_slot_shift(cy, ch, i);
    return id;
}

// ---------------------------------------------------------------------------
// The combiner on the CPU: what a pixel must be.

struct V4 {
    double v[4];
};
double q8(double x) { return std::round(x * 255.0) / 255.0; }  // a texel as the 8-bit texture holds it
double wrap(double x, double lo, double hi) { return x - lo - (hi - lo) * std::floor((x - lo) / (hi - lo)) + lo; }

struct Expected {
    bool discarded;
    double rgb[3];
};

Expected evaluate(const CcCase& k) {
    V4 tex0{}, tex1{}, texel{};
    for (int i = 0; i < 4; i++) tex0.v[i] = q8(k.tex0[i]), tex1.v[i] = q8(k.tex1[i]);
    auto in = [&](int code) {
        V4 r{};
        for (int i = 0; i < 4; i++) {
            double x = 0;
            if (code >= 1 && code <= 7) x = k.in[code - 1][i];
            else if (code == T0) x = tex0.v[i];
            else if (code == T0A) x = tex0.v[3];
            else if (code == T1) x = tex1.v[i];
            else if (code == SHADER_TEXEL1A) x = tex1.v[3];
            else if (code == ONE) x = 1;
            else if (code == CMB) x = texel.v[i];
            r.v[i] = x;
        }
        return r;
    };
    int cycles = k.opt & SHADER_OPT_2CYC ? 2 : 1;
    for (int cy = 0; cy < cycles; cy++) {
        V4 out{};
        for (int ch = 0; ch < 2; ch++) {
            V4 a = in(k.c[cy][ch][0]), b = in(k.c[cy][ch][1]), c = in(k.c[cy][ch][2]), d = in(k.c[cy][ch][3]);
            for (int i = 0; i < 4; i++)
                if ((ch == 0 && i < 3) || (ch == 1 && i == 3)) out.v[i] = (a.v[i] - b.v[i]) * c.v[i] + d.v[i];
        }
        texel = out;
        if (cy == 0)
            for (double& x : texel.v) x = wrap(x, -1.01, 1.01);
    }
    for (double& x : texel.v) x = std::min(1.0, std::max(0.0, wrap(x, -0.51, 1.51)));
    if (k.opt & SHADER_OPT_FOG)
        for (int i = 0; i < 3; i++) texel.v[i] = texel.v[i] * (1 - k.fog[3]) + k.fog[i] * k.fog[3];
    double a = 1.0;
    if (k.opt & SHADER_OPT_ALPHA) {
        a = texel.v[3];
        if (k.opt & SHADER_OPT_TEXTURE_EDGE) {
            if (a <= 0.19) return {true, {}};
            a = 1.0;
        }
        if ((k.opt & SHADER_OPT_ALPHA_THRESHOLD) && a < 8.0 / 256.0) return {true, {}};
    }
    Expected e{false, {}};
    for (int i = 0; i < 3; i++) e.rgb[i] = k.blend ? texel.v[i] * a + kBackground[i] * (1 - a) : texel.v[i];
    return e;
}

// ---------------------------------------------------------------------------
// Drawing a case as a flat 16 x 16 quad.

u32 flatTexture(int tile, const float c[4]) {
    u32 id = api.new_texture();
    api.select_texture(tile, id, false);
    u8 px[4];
    for (int i = 0; i < 4; i++) px[i] = u8(std::lround(c[i] * 255.0f));
    api.upload_texture(px, 1, 1);
    api.set_sampler_parameters(tile, false, 0, 0);
    return id;
}

// The vertex of a case's layout at clip position x, y with texture coordinates u, v.
void putVertex(std::vector<float>& out, const CcCase& k, const CCFeatures& f, float x, float y, float u, float v) {
    out.insert(out.end(), {x, y, 0.0f, 1.0f});
    for (int t = 0; t < 2; t++)
        if (f.used_textures[t]) out.insert(out.end(), {u, v});
    if (f.opt_fog) out.insert(out.end(), k.fog, k.fog + 4);
    for (int i = 0; i < f.num_inputs; i++) out.insert(out.end(), k.in[i], k.in[i] + (f.opt_alpha ? 4 : 3));
}

void drawFlat(u64 id0, u32 id1, const CcCase& k) {
    CCFeatures f;
    gfx_cc_get_features(id0, id1, &f);
    ShaderProgram* p = api.lookup_shader(id0, id1);
    if (p) api.load_shader(p);
    else p = api.create_and_load_new_shader(id0, id1);
    ASSERT_EQ(p->num_floats, gfx_cc_vertex_floats(&f)) << k.what;
    std::vector<float> v;
    const float c[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    for (auto& q : c) putVertex(v, k, f, q[0], q[1], q[2], q[3]);
    api.draw_triangles(v.data(), v.size(), 2);
}

Px drawCase(const CcCase& k) {
    api.start_frame();
    api.start_draw_to_framebuffer(0, 1.0f);
    api.set_viewport(0, 0, 16, 16);
    api.set_scissor(0, 0, 16, 16);
    api.set_depth_mode(false, false, false, false, 0);
    GlClearWindow(kBackground[0], kBackground[1], kBackground[2]);
    u32 t0 = flatTexture(0, k.tex0), t1 = flatTexture(1, k.tex1);
    api.set_use_alpha(k.blend, false);
    drawFlat(keyOf(k.c), k.opt, k);
    Px p = GlWindowPixel(8, 8, 16);
    api.delete_texture(t0);
    api.delete_texture(t1);
    return p;
}

Px expectedPixel(const CcCase& k) {
    Expected e = evaluate(k);
    const double* rgb = e.discarded ? nullptr : e.rgb;
    double bg[3] = {kBackground[0], kBackground[1], kBackground[2]};
    if (!rgb) rgb = bg;
    return {int(std::lround(rgb[0] * 255)), int(std::lround(rgb[1] * 255)), int(std::lround(rgb[2] * 255)), 255};
}

class GlCombiner : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("GMOR_UBERSHADER");
        GlTestOpen(16, 16);
    }
    void TearDown() override { unsetenv("GMOR_UBERSHADER"); }
    static void useSingleProgram() {
        setenv("GMOR_UBERSHADER", "1", 1);
        GlTestOpen(16, 16);
        ASSERT_TRUE(gfx_opengl_facts().uber);
    }
};

TEST_F(GlCombiner, BothModesDrawWhatTheCombinerComputes) {
    std::vector<Px> generated;
    for (const CcCase& k : kCases) generated.push_back(drawCase(k));
    useSingleProgram();
    for (size_t i = 0; i < std::size(kCases); i++) {
        const CcCase& k = kCases[i];
        Px single = drawCase(k), want = expectedPixel(k);
        EXPECT_TRUE(Near(generated[i], want)) << k.what << ": generated " << Str(generated[i]) << " want " << Str(want);
        EXPECT_TRUE(Near(single, want)) << k.what << ": single " << Str(single) << " want " << Str(want);
        EXPECT_TRUE(Near(single, generated[i], 1)) << k.what << ": " << Str(single) << " vs " << Str(generated[i]);
    }
}

// Three-point filtering of a 2 x 2 texture: every tap lands on a texel centre,
// so the result is the three-texel blend worked out here.
const u8 kTexels[2][2][4] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};

double threePoint(int ch, double u, double v) {
    auto texel = [&](double s, double t) {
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
    drawFlat(keyOf(k.c), k.opt, k);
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
    CcCase k{"noise", {{{Z, Z, Z, I1}, {Z, Z, Z, I1}}}, SHADER_OPT_ALPHA | SHADER_OPT_NOISE, {{1, 1, 1, 0.5f}},
             {}, {}, {}, true};
    api.unload_shader(nullptr);
    drawFlat(keyOf(k.c), k.opt, k);
    std::vector<int> out;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) out.push_back(GlWindowPixel(x, y, 16).g);
    return out;
}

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
    ShaderProgram* p = api.create_and_load_new_shader(keyOf(kCases[std::size(kCases) - 1].c), 0);
    EXPECT_EQ(p->num_floats, 4);
    EXPECT_EQ(p->num_attribs, 1);
    EXPECT_GE(p->attrib_locations[0], 0);
    EXPECT_EQ(gl.GetAttribLocation(p->opengl_program_id, "aTexCoord0"), -1);
    EXPECT_EQ(gl.GetAttribLocation(p->opengl_program_id, "aInput1"), -1);
}

TEST_F(GlCombiner, TheSameKeyFindsTheSameProgram) {
    u64 id0 = keyOf(kCases[1].c);
    ShaderProgram* a = api.create_and_load_new_shader(id0, 0);
    EXPECT_EQ(api.lookup_shader(id0, 0), a);
    EXPECT_EQ(api.lookup_shader(id0, SHADER_OPT_FOG), nullptr);
    ShaderProgram* b = api.create_and_load_new_shader(id0, SHADER_OPT_FOG);
    EXPECT_NE(a, b);
    EXPECT_NE(a->opengl_program_id, b->opengl_program_id);
    EXPECT_EQ(api.lookup_shader(id0, 0), a);
}

TEST_F(GlCombiner, TheSingleProgramServesEveryKeyWithItsOwnUniforms) {
    useSingleProgram();
    ShaderProgram* mul = api.create_and_load_new_shader(keyOf(kCases[1].c), 0);
    ShaderProgram* mix = api.create_and_load_new_shader(keyOf(kCases[2].c), SHADER_OPT_ALPHA | SHADER_OPT_THREE_POINT);
    EXPECT_TRUE(mul->uber);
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
    EXPECT_EQ(mix->attrib_locations[2], 4);
    EXPECT_EQ(mix->attrib_locations[3], 5);
}

TEST_F(GlCombiner, TheSingleProgramIsLoggedOnce) {
    setenv("GMOR_UBERSHADER", "1", 1);
    GlTestOpen(16, 16);
    testing::internal::CaptureStderr();
    api.create_and_load_new_shader(keyOf(kCases[0].c), 0);
    api.create_and_load_new_shader(keyOf(kCases[1].c), 0);
    std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "GL: the combiner shader is one program (GMOR_UBERSHADER)";
    size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

}  // namespace
