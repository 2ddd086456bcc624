// Draw state and the colour combiner: keys, shader ids and input mapping
// from the RDP modes, what prepare_draw sends to the backend, and the
// backend-side decoding of the ids.
#include <gtest/gtest.h>

#include "port/fast3d/gfx_state.h"
#include "tests/port/fast3d/kit/gfx_kit.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// N64 combiner source values used below.
enum { TEX0 = 1, PRIM = 3, SHADE = 4, ENV = 5, ONE = 6, SEVEN = 7, ZERO_A = 15, ZERO_C = 31 };
enum : u32 { kNoBlend = 1u << 18, kFogP = 3u << 30, kTwoCycle = 0x100000, kCopy = 0x200000, kFill = 0x300000 };

const CombineFields kShade = {ZERO_A, ZERO_A, ZERO_C, SHADE, 7, 7, 7, SHADE,
                              ZERO_A, ZERO_A, ZERO_C, SHADE, 7, 7, 7, SHADE};
const CombineFields kTexShade = {TEX0, ZERO_A, SHADE, 7, 7, 7, 7, SHADE,
                                 TEX0, ZERO_A, SHADE, 7, 7, 7, 7, SHADE};

struct KeyCase {
    const char* what;
    CombineFields cc;
    u32 oml, omh;
    FilteringMode filter;
    u64 id0;
    u32 id1;
    u8 map0[7], map1[7];
    bool tex0, useAlpha, useFog, edge;
};

const KeyCase kKeys[] = {
    {"shade, no blending", kShade, kNoBlend, 0, FILTER_LINEAR, 0x10001000, 0, {SHADE}, {SHADE}, false, false, false, false},
    {"texture x shade, blending", kTexShade, 0, 0, FILTER_LINEAR, 0x10000108, 0x1, {SHADE}, {SHADE}, true, true, false, false},
    {"texture x shade, fog", kTexShade, kFogP, 0, FILTER_LINEAR, 0x10000108, 0x3, {SHADE}, {SHADE}, true, true, true, false},
    {"one cycle ignores the command's cycle 1",
     {ZERO_A, ZERO_A, ZERO_C, SHADE, 7, 7, 7, SHADE, TEX0, PRIM, ENV, ONE, 1, 2, 3, 4},
     kNoBlend, 0, FILTER_LINEAR, 0x10001000, 0, {SHADE}, {SHADE}, false, false, false, false},
    {"two cycle: cycle 1 takes cycle 0's result",
     {TEX0, ZERO_A, SHADE, 7, 7, 7, 7, TEX0, 0, ZERO_A, PRIM, 7, 0, 7, PRIM, 7},
     kNoBlend, kTwoCycle, FILTER_LINEAR, 0x010D020D80000108ull, 0x10, {SHADE, PRIM}, {PRIM}, true, false, false, false},
    {"two cycle: cycle 0 unused is zeroed",
     {TEX0, ZERO_A, SHADE, 7, 7, 7, 7, TEX0, ZERO_A, ZERO_A, ZERO_C, SHADE, 7, 7, 7, SHADE},
     kNoBlend, kTwoCycle, FILTER_LINEAR, 0x1000100000000000ull, 0x10, {SHADE}, {SHADE}, false, false, false, false},
    {"copy ignores the combine mode", kShade, kNoBlend, kCopy, FILTER_LINEAR, 0x80008000, 0, {}, {}, true, false, false, false},
    {"copy with alpha threshold", kShade, 1, kCopy, FILTER_LINEAR, 0x80008000, 0x21, {}, {}, true, true, false, false},
    {"copy with dither", kShade, 3 | kFogP, kCopy, FILTER_LINEAR, 0x80008000, 0x8, {}, {}, true, false, false, false},
    {"fill draws the shade without blending", kTexShade, 0, kFill, FILTER_LINEAR, 0x10001000, 0, {SHADE}, {SHADE}, false, false, false, false},
    {"coverage x alpha: texture edge", kTexShade, 0x1000 | kNoBlend, 0, FILTER_LINEAR, 0x10000108, 0x5, {SHADE}, {SHADE}, true, true, false, true},
    {"alpha threshold", kTexShade, 1 | kNoBlend, 0, FILTER_LINEAR, 0x10000108, 0x21, {SHADE}, {SHADE}, true, true, false, false},
    {"coverage as alpha cancels the compare", kTexShade, 0x2000 | 1 | kNoBlend, 0, FILTER_LINEAR, 0x10000108, 0, {SHADE}, {SHADE}, true, false, false, false},
    {"dither noise", kTexShade, 3, 0, FILTER_LINEAR, 0x10000108, 0x9, {SHADE}, {SHADE}, true, true, false, false},
    {"three-point filtering", kShade, kNoBlend, 0, FILTER_THREE_POINT, 0x10001000, 0x40, {SHADE}, {SHADE}, false, false, false, false},
    {"alpha C 0 is the LOD fraction",
     {ZERO_A, ZERO_A, ZERO_C, SHADE, TEX0, 7, 0, 7, ZERO_A, ZERO_A, ZERO_C, SHADE, TEX0, 7, 0, 7},
     kNoBlend, 0, FILTER_LINEAR, 0x01081000, 0, {SHADE}, {14}, true, false, false, false},
    {"noise in A, one in alpha D",
     {SEVEN, ZERO_A, SHADE, 7, 7, 7, 7, ONE, SEVEN, ZERO_A, SHADE, 7, 7, 7, 7, ONE},
     kNoBlend, 0, FILTER_LINEAR, 0xC000010E, 0, {SHADE}, {}, false, false, false, false},
    {"a source used twice keeps its number",
     {PRIM, ENV, PRIM, ENV, 7, 7, 7, 7, PRIM, ENV, PRIM, ENV, 7, 7, 7, 7},
     kNoBlend, 0, FILTER_LINEAR, 0x2121, 0, {PRIM, ENV}, {}, false, false, false, false},
};

class GfxCombiner : public GfxTest {
protected:
    ColorCombiner* draw(const CombineFields& cc, u32 oml, u32 omh, bool* ua, bool* uf, bool* edge) {
        u32 w0, w1;
        GfxCombineWords(cc, &w0, &w1);
        rdp.combine_mode = gfx_pack_combine_mode(w0, w1);
        rdp.other_mode_l = oml;
        rdp.other_mode_h = omh;
        return prepare_draw(true, ua, uf, edge);
    }
};

TEST_F(GfxCombiner, KeysGiveTheShaderIdsAndInputs) {
    gfx_start_frame();
    for (const KeyCase& c : kKeys) {
        g_gfx.texture_filter_mode = c.filter;
        bool ua, uf, edge;
        ColorCombiner* comb = draw(c.cc, c.oml, c.omh, &ua, &uf, &edge);
        EXPECT_EQ(comb->shader_id0, c.id0) << c.what << std::hex << " got " << comb->shader_id0;
        EXPECT_EQ(comb->shader_id1, c.id1) << c.what;
        for (int i = 0; i < 7; i++) {
            EXPECT_EQ(comb->shader_input_mapping[0][i], c.map0[i]) << c.what << " colour input " << i + 1;
            EXPECT_EQ(comb->shader_input_mapping[1][i], c.map1[i]) << c.what << " alpha input " << i + 1;
        }
        EXPECT_EQ(comb->used_textures[0], c.tex0) << c.what;
        EXPECT_FALSE(comb->used_textures[1]) << c.what;
        EXPECT_EQ(ua, c.useAlpha) << c.what;
        EXPECT_EQ(uf, c.useFog) << c.what;
        EXPECT_EQ(edge, c.edge) << c.what;
        EXPECT_EQ(g_gfx.rendering_state.alpha_blend, c.useAlpha) << c.what;
    }
}

TEST_F(GfxCombiner, CombineCommandPacksTheFields) {
    u32 w0, w1;
    GfxCombineWords({1, 2, 3, 4, 5, 6, 1, 2, 9, 10, 17, 5, 3, 4, 6, 1}, &w0, &w1);
    u64 m = gfx_pack_combine_mode(w0, w1);
    auto at = [&](int cy, int shift, int n) { return u32(m >> (28 * cy + shift)) & ((1u << n) - 1); };
    EXPECT_EQ(at(0, 0, 4), 1u);
    EXPECT_EQ(at(0, 4, 4), 2u);
    EXPECT_EQ(at(0, 8, 5), 3u);
    EXPECT_EQ(at(0, 13, 3), 4u);
    EXPECT_EQ(at(0, 16, 3), 5u);
    EXPECT_EQ(at(0, 19, 3), 6u);
    EXPECT_EQ(at(0, 22, 3), 1u);
    EXPECT_EQ(at(0, 25, 3), 2u);
    EXPECT_EQ(at(1, 0, 4), 9u);
    EXPECT_EQ(at(1, 4, 4), 10u);
    EXPECT_EQ(at(1, 8, 5), 17u);
    EXPECT_EQ(at(1, 13, 3), 5u);
    EXPECT_EQ(at(1, 16, 3), 3u);
    EXPECT_EQ(at(1, 19, 3), 4u);
    EXPECT_EQ(at(1, 22, 3), 6u);
    EXPECT_EQ(at(1, 25, 3), 1u);
    EXPECT_EQ(m >> 56, 0u);
}

TEST_F(GfxCombiner, UnsupportedInputSevenReportedOnceAsZero) {
    gfx_start_frame();
    bool ua, uf, edge;
    CaptureStderr();
    ColorCombiner* c = draw({TEX0, SEVEN, SHADE, 7, 7, 7, 7, ONE, TEX0, SEVEN, SHADE, 7, 7, 7, 7, ONE}, kNoBlend, 0,
                            &ua, &uf, &edge);
    draw({TEX0, ZERO_A, SEVEN, 7, 7, 7, 7, ONE, TEX0, ZERO_A, SEVEN, 7, 7, 7, 7, ONE}, kNoBlend, 0, &ua, &uf, &edge);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(c->shader_id0, 0xC0000108u);
    EXPECT_NE(err.find("gfx: combiner input 7 in slot B ("), std::string::npos) << err;
    EXPECT_EQ(err.find("slot C"), std::string::npos) << "reported once per run: " << err;
}

TEST_F(GfxCombiner, FirstDrawBuildsTheProgramAndRepeatsCostNothing) {
    gfx_start_frame();
    Rec().clear();
    bool ua, uf, edge;
    draw(kShade, kNoBlend, 0, &ua, &uf, &edge);
    EXPECT_EQ(Rec().calls, (std::vector<std::string>{"lookup_shader(0000000010001000,0)", "unload_shader(-1)",
                                                     "create_and_load_new_shader(0000000010001000,0)"}));
    Rec().clear();
    draw(kShade, kNoBlend, 0, &ua, &uf, &edge);
    EXPECT_TRUE(Rec().calls.empty());
    // The fill combiner has the same ids: the backend's program is found, and loaded.
    draw(kShade, kNoBlend, kFill, &ua, &uf, &edge);
    EXPECT_EQ(Rec().calls, (std::vector<std::string>{"lookup_shader(0000000010001000,0)"}));
    EXPECT_EQ(Rec().programs_built, 1u);
    // A new frame forgets the current program: the first draw unloads null.
    gfx_end_frame();
    gfx_start_frame();
    Rec().clear();
    draw(kShade, kNoBlend, 0, &ua, &uf, &edge);
    EXPECT_EQ(Rec().calls, (std::vector<std::string>{"unload_shader(-1)", "load_shader(0)"}));
}

TEST_F(GfxCombiner, FogAndNoFogAreTwoProgramsAndEachChangeFlushes) {
    gfx_start_frame();
    bool ua, uf, edge;
    draw(kTexShade, 0, 0, &ua, &uf, &edge);
    g_gfx.buf_vbo_len = 12, g_gfx.buf_vbo_num_tris = 1;  // a pending triangle
    Rec().clear();
    draw(kTexShade, kFogP, 0, &ua, &uf, &edge);
    EXPECT_EQ(Rec().calls, (std::vector<std::string>{"draw_triangles(12,1)", "lookup_shader(0000000010000108,3)",
                                                     "unload_shader(0)",
                                                     "create_and_load_new_shader(0000000010000108,3)"}));
    EXPECT_EQ(Rec().programs_built, 2u);
    EXPECT_EQ(g_gfx.color_combiner_pool.size(), 2u);
    // Going back to the first program flushes with the reason "shader".
    g_gfx.buf_vbo_len = 12, g_gfx.buf_vbo_num_tris = 1;
    Rec().clear();
    draw(kTexShade, 0, 0, &ua, &uf, &edge);
    EXPECT_EQ(Rec().calls, (std::vector<std::string>{"draw_triangles(12,1)", "unload_shader(1)", "load_shader(0)"}));
    ASSERT_EQ(g_gfx.flush_used, 2u);
    // Combiner creation flushes under the reason left: "sampler" was set last
    // by the first draw's texture step and found nothing pending.
    EXPECT_EQ(int(g_gfx.flush_whys[0]), int(FLUSH_SAMPLER));
    EXPECT_EQ(g_gfx.flush_counts[0], 1u);
    EXPECT_EQ(int(g_gfx.flush_whys[1]), int(FLUSH_SHADER));
}

TEST_F(GfxCombiner, DepthModeFollowsGeometryAndOtherModes) {
    gfx_start_frame();
    bool ua, uf, edge;
    struct {
        u32 geometry, oml, omh;
        const char* expected;  // the call, or "" when nothing changes from the previous row
    } rows[] = {
        {0, kNoBlend | 0x30, 0, "set_depth_mode(0,1,1,0,0)"},  // no z-buffer: no test, flags still sent
        {G_ZBUFFER, kNoBlend | 0x30, 0, "set_depth_mode(1,1,1,0,0)"},
        {G_ZBUFFER, kNoBlend | 0x30, 0, ""},
        {G_ZBUFFER, kNoBlend | 0x10 | 0xC00, 0, "set_depth_mode(1,0,1,0,3072)"},  // decal
        {G_ZBUFFER, kNoBlend | 0x30 | 0x4, 0, "set_depth_mode(1,1,1,1,0)"},       // primitive depth
        {G_ZBUFFER, kNoBlend | 0x30, kCopy, "set_depth_mode(0,1,1,0,0)"},         // copy: never tested
    };
    for (auto& r : rows) {
        rsp.geometry_mode = r.geometry;
        Rec().clear();
        draw(kShade, r.oml, r.omh, &ua, &uf, &edge);
        auto depth = Rec().named("set_depth_mode");
        if (*r.expected) EXPECT_EQ(depth, (std::vector<std::string>{r.expected}));
        else EXPECT_TRUE(depth.empty());
    }
}

TEST_F(GfxCombiner, FilterChangeCreatesNewCombiners) {
    gfx_start_frame();
    bool ua, uf, edge;
    draw(kShade, kNoBlend, 0, &ua, &uf, &edge);
    gfx_set_texture_filter(FILTER_THREE_POINT);
    ColorCombiner* c = draw(kShade, kNoBlend, 0, &ua, &uf, &edge);
    EXPECT_EQ(c->shader_id1, 0x40u);
    EXPECT_EQ(g_gfx.color_combiner_pool.size(), 2u);
    EXPECT_EQ(Rec().named("set_texture_filter"), (std::vector<std::string>{"set_texture_filter(2)"}));
}

// The backend's decoding of the ids.
TEST(GfxCcFeatures, VertexSizeFromTheIds) {
    CCFeatures f;
    gfx_cc_get_features(0, 0, &f);
    EXPECT_EQ(gfx_cc_vertex_floats(&f), 4);
    EXPECT_EQ(f.num_inputs, 0);
    // Both textures, fog, inputs up to 7, alpha: 4 + 4 + 4 + 7 * 4.
    u64 id0 = u64(SHADER_TEXEL0) | u64(SHADER_TEXEL1A) << 4 | u64(7) << 8 | u64(3) << 16;
    gfx_cc_get_features(id0, SHADER_OPT_ALPHA | SHADER_OPT_FOG, &f);
    EXPECT_EQ(f.num_inputs, 7);
    EXPECT_TRUE(f.used_textures[0]);
    EXPECT_TRUE(f.used_textures[1]);
    EXPECT_EQ(gfx_cc_vertex_floats(&f), 40);
    // Without alpha the inputs carry three values.
    gfx_cc_get_features(u64(2) << 12, 0, &f);
    EXPECT_EQ(gfx_cc_vertex_floats(&f), 4 + 2 * 3);
}

TEST(GfxCcFeatures, FormulaShapesAndOptions) {
    CCFeatures f;
    // Cycle 0 colour: D only; alpha: A x C; cycle 1 colour: (A - B) x C + B; alpha equal to colour.
    u64 c0col = u64(1) << 12;                               // C = 0: the result is D
    u64 c0alp = (u64(SHADER_TEXEL0) | u64(2) << 8) << 16;   // B = D = 0: A x C
    u64 c1col = u64(SHADER_TEXEL0) | u64(1) << 4 | u64(2) << 8 | u64(1) << 12;  // B = D
    u64 id0 = c0col | c0alp | c1col << 32 | c1col << 48;
    gfx_cc_get_features(id0, 0x7F, &f);
    EXPECT_TRUE(f.do_single[0][0]);
    EXPECT_FALSE(f.do_multiply[0][0]);
    EXPECT_TRUE(f.do_multiply[0][1]);
    EXPECT_FALSE(f.do_single[0][1]);
    EXPECT_TRUE(f.do_mix[1][0]);
    EXPECT_FALSE(f.color_alpha_same[0]);
    EXPECT_TRUE(f.color_alpha_same[1]);
    EXPECT_EQ(f.c[1][1][0], SHADER_TEXEL0);
    EXPECT_TRUE(f.opt_alpha && f.opt_fog && f.opt_texture_edge && f.opt_noise && f.opt_2cyc && f.opt_alpha_threshold);
    EXPECT_EQ(f.num_inputs, 2);
}

}  // namespace
