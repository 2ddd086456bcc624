// The OpenGL backend on a real context (Mesa's software renderer): what it
// learns at start-up, its state cache, depth modes, samplers, the vertex
// stream, framebuffers and resolves, the frame-rate counter and the screenshot.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "tests/kit/log_capture.h"
#include "tests/port/fast3d/kit/gl_kit.h"

namespace {

// Drives the OpenGL backend through its function table on a real context and checks the outcome by
// querying GL, reading pixels back or capturing the log. Most tests run in a fixture that resets
// the global settings and opens a fresh renderer; a test that needs other settings changes them
// and opens again, since many are read at opening. To count calls or imitate a weaker driver,
// tests swap entries of the global gl table for wrappers that forward to a saved copy, and restore
// the table afterwards. Missing extensions are tried in child processes.
GfxRenderingAPI& api = gfx_opengl_api;

// The key whose colour is vertex input 1: 7 floats a vertex (position, rgb).
constexpr u64 kShadeKey = u64(SHADER_INPUT_1) << 12;

// Creating a program also loads it, so either branch leaves the shade program current. The lookup
// comes first because a test draws with this key several times, while a reopened renderer may not
// have it yet.
void useShadeKey(void) {
    ShaderProgram* p = api.lookup_shader(kShadeKey, 0);
    if (!p) p = api.create_and_load_new_shader(kShadeKey, 0);
    else api.load_shader(p);
}

// Two triangles over clip space [x0, x1] x [y0, y1] in one colour.
std::vector<float> quad(float x0, float y0, float x1, float y1, float r, float g, float b) {
    // Six corners of seven floats make 42 floats a quad. With z = 0 and w = 1 the corners are
    // already in clip space and lie mid-way in depth.
    const float c[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    std::vector<float> v;
    for (auto& p : c) v.insert(v.end(), {p[0], p[1], 0.0f, 1.0f, r, g, b});
    return v;
}

void drawQuad(float x0, float y0, float x1, float y1, float r, float g, float b) {
    useShadeKey();
    std::vector<float> v = quad(x0, y0, x1, y1, r, g, b);
    // The second argument counts floats and the third counts triangles: 42 and 2 for one quad.
    api.draw_triangles(v.data(), v.size(), 2);
}

// Points drawing at a framebuffer of w x h with nothing cached in the way.
void target(int fb, int w, int h) {
    // A refused framebuffer ends this helper early, leaving viewport and scissor unset, but the
    // calling test still goes on.
    ASSERT_TRUE(api.start_draw_to_framebuffer(fb, 1.0f));
    api.set_viewport(0, 0, w, h);
    api.set_scissor(0, 0, w, h);
    api.set_depth_mode(false, false, false, false, 0);
    api.set_use_alpha(false, false);
}

class GlBackend : public ::testing::Test {
protected:
    // These globals outlive a test, so each one is put back to its default before the renderer
    // opens and reads it. Tests that want another value set it and call GlTestOpen again.
    void SetUp() override {
        unsetenv("GMOR_UBERSHADER");
        gfx_framebuffers_enabled = true;
        gfx_n64_aa = 0;
        gfx_anisotropy = 1;
        GlTestOpen();
    }
};

// ---------------------------------------------------------------------------
// Start-up.

struct GlslCase {
    // The context's version and profile go in; the GLSL number is the return value and the text is
    // what follows #version in a shader.
    int major, minor;
    bool core, es;
    int version;
    const char* text;
};
// From 3.3 on, a core context takes its own number (4.1 gives 410), while 3.2 core takes 150. A
// compatibility context gets 130 whether it is 2.1 or 4.5, and an ES context gets 300 es.
const GlslCase kGlsl[] = {
    {3, 2, true, false, 150, "150 core"}, {3, 3, true, false, 330, "330 core"},
    {4, 1, true, false, 410, "410 core"}, {3, 0, false, true, 300, "300 es"},
    {4, 5, false, false, 130, "130"},     {2, 1, false, false, 130, "130"},
};

TEST(GlStartup, GlslVersionFollowsTheContext) {
    for (const GlslCase& c : kGlsl) {
        char text[16];
        EXPECT_EQ(gl_glsl_version_for(c.major, c.minor, c.core, c.es, text), c.version) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(GlBackend, FindsWhatTheFirstContextOffers) {
    // The first request of the order (3.0 compatibility) is granted as Mesa's 4.5 compatibility.
    const GlFacts& f = gfx_opengl_facts();
    EXPECT_FALSE(f.core_profile);
    EXPECT_FALSE(f.es);
    // Major and minor are joined into one number so that 4.5 becomes 45 and a later 4.6 also
    // passes.
    EXPECT_GE(f.major * 10 + f.minor, 45);
    EXPECT_TRUE(f.depth_clamp);
    EXPECT_TRUE(f.multisample_textures);
    EXPECT_EQ(f.mirror_clamp, GLenum(GL_MIRROR_CLAMP_TO_EDGE));
    EXPECT_STREQ(f.glsl_version_str, "130");
    EXPECT_FALSE(f.uber);
    // Depth clamped, and the far plane just inside the 24-bit depth buffer.
    GLint clamp = 0;
    gl.GetIntegerv(GL_DEPTH_CLAMP, &clamp);
    EXPECT_EQ(clamp, 1);
    GLfloat range[2] = {};
    gl.GetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.0f);
    // The far value is 1 - 2^-21, eight steps of a 24-bit depth buffer below 1. A float just under
    // 1 has steps of 2^-24, so it holds this value exactly.
    EXPECT_FLOAT_EQ(range[1], float(1.0 - 1.0 / (1 << 21)));
}

// The value is read from its beginning: "1yes" chooses the single program and "yes" does not. Each
// case needs a new opening, as the variable is not looked at again afterwards. A null entry stands
// for an unset variable.
TEST_F(GlBackend, OnlyAOneChoosesTheSingleProgram) {
    const struct {
        const char* value;
        bool single;
    } cases[] = {{"1", true}, {"1yes", true}, {"0", false}, {"", false}, {"yes", false}, {nullptr, false}};
    for (const auto& c : cases) {
        if (c.value) setenv("GMOR_UBERSHADER", c.value, 1);
        else unsetenv("GMOR_UBERSHADER");
        GlTestOpen();
        EXPECT_EQ(gfx_opengl_facts().uber, c.single) << (c.value ? c.value : "unset");
    }
    unsetenv("GMOR_UBERSHADER");
}

TEST_F(GlBackend, DebugOutputLogsDriverMessages) {
    setenv("GMOR_DEBUG_GL", "", 1);
    GlTestOpen();
    // The switch matters only while the renderer opens, so it is taken away at once and cannot
    // reach later tests even if a check here fails.
    unsetenv("GMOR_DEBUG_GL");
    testing::internal::CaptureStderr();
    gl.Enable(0xBEEF);  // not a capability: the driver reports an error
    // Reading the error clears GL's error flag, so the deliberate mistake is not found by a later
    // query.
    gl.GetError();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GL: ("), std::string::npos) << log;
}

TEST_F(GlBackend, LogsTheSoftwareRendererAndTheShaderVersion) {
    // The fixture has already opened a renderer and logged these lines, so a second opening is
    // captured. The expected name ties this test to Mesa's llvmpipe.
    testing::internal::CaptureStderr();
    GlTestOpen();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GL: renderer: llvmpipe"), std::string::npos) << log;
    EXPECT_NE(log.find("is a SOFTWARE renderer - no GPU driver is serving OpenGL"), std::string::npos);
    EXPECT_NE(log.find("GL: ARB_texture_mirror_clamp_to_edge: yes"), std::string::npos);
    EXPECT_NE(log.find("GL: using GLSL version 130"), std::string::npos);
}

// Without the multisample-texture and mirror-clamp extensions Mesa offers
// GL 3.1: mirror-and-clamp becomes mirrored repeat (below 4.4), and N64-style
// anti-aliasing keeps its colour in a renderbuffer.
TEST(GlStartupOverride, MissingExtensionsChangeTheChoices) {
    // The threadsafe style runs the body in a newly started copy of the test program. That process
    // inherits the override from its environment before it touches GL, whereas this one may
    // already have loaded the driver with all its extensions.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MESA_EXTENSION_OVERRIDE",
           "-GL_ARB_texture_multisample -GL_ARB_texture_mirror_clamp_to_edge -GL_EXT_texture_mirror_clamp_to_edge", 1);
    EXPECT_EXIT(
        {
            gfx_n64_aa = 1;
            GlTestOpen();
            const GlFacts& f = gfx_opengl_facts();
            int fb = api.create_framebuffer();
            api.update_framebuffer_parameters(fb, 32, 32, 4, true);
            const GlFramebuffer* e = gfx_opengl_framebuffer(fb);
            fprintf(stderr, "facts %d.%d ms_tex %d mirror %s texture_colour %d samples %u\n", f.major, f.minor,
                    f.multisample_textures, f.mirror_clamp == GL_MIRRORED_REPEAT ? "mirrored-repeat" : "clamp",
                    e->msaa_is_texture, e->msaa_level);
            exit(0);
        },
        testing::ExitedWithCode(0),
        "ARB_texture_mirror_clamp_to_edge: no.*facts 3\\.1 ms_tex 0 mirror mirrored-repeat texture_colour 0 samples 4");
    // Only the child was meant to lack the extensions; tests that follow in this process should
    // see the driver whole.
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

TEST_F(GlBackend, N64AntiAliasingKeepsColourInAMultisampleTexture) {
    gfx_n64_aa = 1;
    int fb = api.create_framebuffer();
    api.update_framebuffer_parameters(fb, 32, 32, 4, true);
    EXPECT_TRUE(gfx_opengl_framebuffer(fb)->msaa_is_texture);
    gfx_n64_aa = 0;
    // The size and sample count are the same as before, yet the colour storage has to change kind.
    // An update that returned early on equal dimensions would keep the texture; its id must go
    // back to 0.
    api.update_framebuffer_parameters(fb, 32, 32, 4, true);
    EXPECT_FALSE(gfx_opengl_framebuffer(fb)->msaa_is_texture);
    EXPECT_EQ(gfx_opengl_framebuffer(fb)->clrtex_msaa, 0u);
}

// ---------------------------------------------------------------------------
// The state cache: a setter called twice with the same values reaches GL once.

struct Counts {
    // One counter for each GL function that is wrapped below. CacheCase picks its counter through
    // a pointer to member, so a single loop serves all the cases.
    int viewport, scissor, enable, blend_func, depth_func, depth_mask, poly_offset, bind_texture, tex_param;
} sCount;
// A copy of the real function table. The wrappers must call through it: once installed,
// gl.Viewport is cViewport itself, and calling that would recurse without end.
GlApi sReal;

// Each wrapper counts and then forwards, so GL's true state stays in step with what the backend
// believes it has set.
void APIENTRY cViewport(GLint x, GLint y, GLsizei w, GLsizei h) { sCount.viewport++, sReal.Viewport(x, y, w, h); }
void APIENTRY cScissor(GLint x, GLint y, GLsizei w, GLsizei h) { sCount.scissor++, sReal.Scissor(x, y, w, h); }
void APIENTRY cEnable(GLenum c) { sCount.enable++, sReal.Enable(c); }
void APIENTRY cBlendFunc(GLenum s, GLenum d) { sCount.blend_func++, sReal.BlendFunc(s, d); }
void APIENTRY cDepthFunc(GLenum f) { sCount.depth_func++, sReal.DepthFunc(f); }
void APIENTRY cDepthMask(GLboolean m) { sCount.depth_mask++, sReal.DepthMask(m); }
void APIENTRY cPolygonOffset(GLfloat f, GLfloat u) { sCount.poly_offset++, sReal.PolygonOffset(f, u); }
void APIENTRY cBindTexture(GLenum t, GLuint id) { sCount.bind_texture++, sReal.BindTexture(t, id); }
void APIENTRY cTexParameteri(GLenum t, GLenum p, GLint v) { sCount.tex_param++, sReal.TexParameteri(t, p, v); }

// Pairs a setter with the one GL function whose calls are counted. Other GL calls made by the same
// setter are ignored, which is why blending appears twice with the same arguments and different
// counters.
struct CacheCase {
    const char* what;
    void (*call)(void);
    int Counts::*counter;
    int calls;  // GL calls for two identical setter calls
};

// The setters are stored as plain function pointers, so their lambdas can capture nothing; the
// texture id reaches them through this variable, filled in at the start of the test.
u32 sTexture;
const CacheCase kCache[] = {
    {"viewport", [] { api.set_viewport(1, 2, 30, 40); }, &Counts::viewport, 1},
    {"scissor", [] { api.set_scissor(3, 4, 50, 60); }, &Counts::scissor, 1},
    {"blending on", [] { api.set_use_alpha(true, false); }, &Counts::enable, 1},
    {"blend function", [] { api.set_use_alpha(true, false); }, &Counts::blend_func, 1},
    {"depth function", [] { api.set_depth_mode(true, true, true, false, 0); }, &Counts::depth_func, 1},
    {"depth mask", [] { api.set_depth_mode(true, false, true, false, 0); }, &Counts::depth_mask, 1},
    {"decal offset", [] { api.set_depth_mode(true, true, true, false, 0xC00); }, &Counts::poly_offset, 1},
    {"texture binding", [] { api.select_texture(1, sTexture, false); }, &Counts::bind_texture, 1},
    // Minification, magnification and the two wraps, once each.
    {"sampler", [] { api.set_sampler_parameters(1, true, 2, 1); }, &Counts::tex_param, 4},
};

TEST_F(GlBackend, RepeatedSettingsReachGlOnce) {
    sTexture = api.new_texture();
    sReal = gl;
    gl.Viewport = cViewport, gl.Scissor = cScissor, gl.Enable = cEnable, gl.BlendFunc = cBlendFunc;
    gl.DepthFunc = cDepthFunc, gl.DepthMask = cDepthMask, gl.PolygonOffset = cPolygonOffset;
    gl.BindTexture = cBindTexture, gl.TexParameteri = cTexParameteri;
    for (const CacheCase& c : kCache) {
        // The new frame empties the cache so that the first of the two calls has to reach GL. The
        // counters are zeroed after it, leaving out anything the frame start itself sends.
        api.start_frame();
        sCount = Counts{};
        c.call();
        c.call();
        EXPECT_EQ(sCount.*c.counter, c.calls) << c.what;
    }
    // A new frame forgets the cache: the same viewport is sent again.
    sCount = Counts{};
    // The last case of the loop began a frame and set no viewport, so this call is sent. The next
    // frame forgets it and the third line sends it again, giving 2; a cache that survived the
    // frame would give 1.
    api.set_viewport(1, 2, 30, 40);
    api.start_frame();
    api.set_viewport(1, 2, 30, 40);
    EXPECT_EQ(sCount.viewport, 2);
    gl = sReal;
}

// ---------------------------------------------------------------------------
// Depth modes.

struct DepthCase {
    // The arguments passed to set_depth_mode, then the depth function and polygon offset they
    // should lead to.
    bool compare, source_prim;
    u16 zmode;
    GLenum func;
    bool offset;
};
// With comparison off the function is GL_ALWAYS. For modes 0x000 and 0x800 a depth taken from the
// primitive loosens GL_LESS to GL_LEQUAL; 0x400 and 0xC00 use GL_LEQUAL without it, and only 0xC00
// adds the offset.
const DepthCase kDepth[] = {
    {false, false, 0x000, GL_ALWAYS, false}, {true, false, 0x000, GL_LESS, false},
    {true, true, 0x000, GL_LEQUAL, false},   {true, false, 0x800, GL_LESS, false},
    {true, true, 0x800, GL_LEQUAL, false},   {true, false, 0x400, GL_LEQUAL, false},
    {true, false, 0xC00, GL_LEQUAL, true},
};

GLint glInt(GLenum what) {
    // GL leaves the variable alone when it rejects a query, so starting at -1 keeps a failed query
    // from passing for a 0.
    GLint v = -1;
    gl.GetIntegerv(what, &v);
    return v;
}

TEST_F(GlBackend, DepthFunctionFollowsTheZMode) {
    for (const DepthCase& c : kDepth) {
        api.start_frame();
        api.set_depth_mode(true, true, c.compare, c.source_prim, c.zmode);
        EXPECT_EQ(glInt(GL_DEPTH_FUNC), GLint(c.func)) << "zmode " << c.zmode << " prim " << c.source_prim;
        EXPECT_EQ(glInt(GL_POLYGON_OFFSET_FILL), c.offset ? 1 : 0) << "zmode " << c.zmode;
    }
    GLfloat factor = 0, units = 0;
    api.set_depth_mode(true, true, true, false, 0xC00);
    gl.GetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    gl.GetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    // A negative offset draws the decal slightly nearer than its true depth. Together with
    // GL_LEQUAL this lets it show on a surface in the same plane instead of flickering against it.
    EXPECT_EQ(factor, -4.0f);
    EXPECT_EQ(units, -8.0f);
}

TEST_F(GlBackend, DepthTestOffLeavesTheMaskAsItWas) {
    // The mask is first switched off, then a write is requested with the depth test disabled. GL
    // writes no depth while the test is off, so the backend can leave the mask alone, and it must
    // still read 0.
    api.set_depth_mode(true, false, true, false, 0);
    EXPECT_EQ(glInt(GL_DEPTH_WRITEMASK), 0);
    api.set_depth_mode(false, true, false, false, 0);
    EXPECT_EQ(glInt(GL_DEPTH_TEST), 0);
    EXPECT_EQ(glInt(GL_DEPTH_WRITEMASK), 0);
    // A depth clear still clears, and puts the mask back.
    api.clear_framebuffer(false, true);
    EXPECT_EQ(glInt(GL_DEPTH_WRITEMASK), 0);
}

// ---------------------------------------------------------------------------
// Samplers.

struct WrapCase {
    // The wrap bits of one texture axis and the GL wrap mode they select.
    u32 bits;
    GLint wrap;
};
// Bit 1 mirrors and bit 2 clamps, so 3 does both. Entry i must describe bits i, because the
// sampler test also uses the bits as an index here.
const WrapCase kWraps[] = {{0, GL_REPEAT}, {1, GL_MIRRORED_REPEAT}, {2, GL_CLAMP_TO_EDGE}, {3, GL_MIRROR_CLAMP_TO_EDGE}};

// A smoothing request, the global filter mode in force, and the filter GL should end up with for
// both minification and magnification.
struct FilterCase {
    bool linear;
    FilteringMode mode;
    GLint filter;
};
// Only a linear request under FILTER_LINEAR gives GL_LINEAR. The request and the mode both have to
// agree, and each other combination falls back to GL_NEAREST.
const FilterCase kFilters[] = {
    {true, FILTER_LINEAR, GL_LINEAR}, {false, FILTER_LINEAR, GL_NEAREST},
    // Three-point filtering is done in the shader over nearest samples.
    {true, FILTER_THREE_POINT, GL_NEAREST}, {true, FILTER_NONE, GL_NEAREST},
};

TEST_F(GlBackend, SamplerTakesTheTileWrapAndFilter) {
    auto getTexParam = reinterpret_cast<PFNGLGETTEXPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetTexParameteriv"));
    u32 id = api.new_texture();
    api.select_texture(0, id, false);
    for (const WrapCase& w : kWraps) {
        // The axes get different bits in every round, 0 with 3 and 1 with 2, so a backend that
        // swapped S and T would fail.
        api.set_sampler_parameters(0, false, w.bits, 3 - w.bits);
        GLint s = 0, t = 0;
        getTexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        getTexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        EXPECT_EQ(s, w.wrap) << "cms " << w.bits;
        EXPECT_EQ(t, kWraps[3 - w.bits].wrap) << "cmt " << 3 - w.bits;
    }
    for (const FilterCase& f : kFilters) {
        // The mode comes first because the sampler call is what combines it with the linear flag
        // and sends the result to the bound texture.
        api.set_texture_filter(f.mode);
        api.set_sampler_parameters(0, f.linear, 0, 0);
        GLint mn = 0, mg = 0;
        getTexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &mn);
        getTexParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mg);
        EXPECT_EQ(mn, f.filter) << "mode " << f.mode << " linear " << f.linear;
        EXPECT_EQ(mg, f.filter);
    }
}

TEST_F(GlBackend, AnisotropyBuildsMipmapsForLinearTextures) {
    // SetUp opened the renderer with anisotropy 1, so it is opened again to start with the new
    // level.
    gfx_anisotropy = 16;
    GlTestOpen();
    auto getTexParam = reinterpret_cast<PFNGLGETTEXPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetTexParameteriv"));
    auto getTexParamF = reinterpret_cast<PFNGLGETTEXPARAMETERFVPROC>(SDL_GL_GetProcAddress("glGetTexParameterfv"));
    u32 id = api.new_texture();
    api.select_texture(0, id, false);
    std::vector<u8> px(8 * 8 * 4, 200);
    api.upload_texture(px.data(), 8, 8);
    api.set_sampler_parameters(0, true, 0, 0);
    GLint mn = 0;
    GLfloat an = 0;
    getTexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &mn);
    getTexParamF(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &an);
    // This minification filter reads between two mipmap levels, so it needs the smaller levels to
    // exist; without them GL treats the texture as incomplete.
    EXPECT_EQ(mn, GL_LINEAR_MIPMAP_LINEAR);
    GLfloat maxAn = 0;
    gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAn);
    // The driver may offer less than the 16 asked for, in which case its maximum is what the
    // texture should carry.
    EXPECT_EQ(an, std::min(16.0f, maxAn));
    // A nearest texture is sampled point by point: no anisotropy on it, as
    // the Vulkan backend's nearest samplers have none.
    api.set_sampler_parameters(0, false, 0, 0);
    getTexParamF(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &an);
    EXPECT_EQ(an, 1.0f);
    // Put back here because the tests outside the fixture do not reset this global before opening.
    gfx_anisotropy = 1;
}

// A driver without anisotropic filtering: said once, the textures filtered
// without it.
TEST(GlStartupOverride, NoAnisotropicFilteringIsSaidOnce) {
    // As with the other override test, the extension list has to be in place before the process
    // first uses GL, so the body runs in a freshly started child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic", 1);
    EXPECT_EXIT(
        {
            gfx_anisotropy = 16;
            testing::internal::CaptureStderr();
            GlTestOpen();
            std::vector<u8> px(8 * 8 * 4, 200);
            for (int k = 0; k < 3; k++) {
                // Three linear textures each have a reason to report the missing extension, so a
                // message tied to the texture instead of the renderer would be counted three
                // times.
                u32 id = api.new_texture();
                api.select_texture(0, id, true);
                api.upload_texture(px.data(), 8, 8);
                api.set_sampler_parameters(0, true, 0, 0);
            }
            std::string log = testing::internal::GetCapturedStderr();
            size_t n = 0;
            const std::string line = "GL: no anisotropic filtering on this driver; anisotropy = 16 is not applied";
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) n++;
            fprintf(stderr, "said %zu\n", n);
            exit(0);
        },
        testing::ExitedWithCode(0), "said 1\n");
    // Clears the override for this process, where the child's missing extensions must not carry
    // over.
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

// ---------------------------------------------------------------------------
// The vertex stream.

TEST_F(GlBackend, DrawsOfDifferentStridesShareTheStream) {
    GlTestOpen(64, 16);
    target(0, 64, 16);
    api.clear_framebuffer(true, true);
    // 7 floats a vertex, then 11 (fog and one input): the second draw must
    // start at a whole vertex of its own stride.
    drawQuad(-1, -1, 0, 1, 0.2f, 0.4f, 0.6f);
    constexpr u64 kFogShade = kShadeKey;
    ShaderProgram* p = api.create_and_load_new_shader(kFogShade, SHADER_OPT_FOG);
    // Four floats of position, four of fog (colour and amount) and three for the input make 11.
    // The vertices below are written in that order.
    ASSERT_EQ(p->num_floats, 11);
    std::vector<float> v;
    const float c[6][2] = {{0, -1}, {1, -1}, {1, 1}, {0, -1}, {1, 1}, {0, 1}};
    for (auto& q : c) v.insert(v.end(), {q[0], q[1], 0, 1, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f});
    // If the first draw began at byte 0, it ended at 6 x 28 = 168. That is not a multiple of this
    // draw's 44-byte stride, so the next whole vertex is number 4, at byte 176. Starting at 168
    // would shift every attribute.
    api.draw_triangles(v.data(), v.size(), 2);
    EXPECT_TRUE(Near(GlWindowPixel(10, 8, 16), Px{51, 102, 153, 255})) << Str(GlWindowPixel(10, 8, 16));
    // Black shade half-fogged to white.
    EXPECT_TRUE(Near(GlWindowPixel(50, 8, 16), Px{128, 128, 128, 255})) << Str(GlWindowPixel(50, 8, 16));
}

TEST_F(GlBackend, ADrawLargerThanTheStoreGetsAStoreOfItsOwn) {
    auto getBufferParam =
        reinterpret_cast<PFNGLGETBUFFERPARAMETERIVPROC>(SDL_GL_GetProcAddress("glGetBufferParameteriv"));
    GlTestOpen(16, 16);
    target(0, 16, 16);
    api.clear_framebuffer(true, true);
    std::vector<float> one = quad(-1, -1, 1, 1, 1.0f, 0.5f, 0.25f);
    // The store is 8 MiB and a triangle takes 84 bytes. 8388608 / 84 is 99864, plus 2 makes 99866
    // triangles, or 49933 quads. They fill 8388744 bytes, just 136 more than the store holds.
    size_t tris = (8u << 20) / (3 * 28) + 2, copies = (tris + 1) / 2;
    std::vector<float> big;
    for (size_t i = 0; i < copies; i++) big.insert(big.end(), one.begin(), one.end());
    useShadeKey();
    api.draw_triangles(big.data(), big.size(), copies * 2);
    GLint size = 0;
    // The query describes whatever buffer is bound to GL_ARRAY_BUFFER, so it relies on the draw
    // leaving its own buffer bound. Each float takes 4 bytes.
    getBufferParam(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size_t(size), big.size() * 4);
    EXPECT_TRUE(Near(GlWindowPixel(8, 8, 16), Px{255, 128, 64, 255})) << Str(GlWindowPixel(8, 8, 16));
    // An ordinary draw afterwards has to return to the shared 8 MiB store, and its green must
    // cover the large draw's colour to show that its vertices were read from there.
    drawQuad(-1, -1, 1, 1, 0.0f, 1.0f, 0.0f);
    getBufferParam(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 8 << 20);
    EXPECT_TRUE(Near(GlWindowPixel(8, 8, 16), Px{0, 255, 0, 255}));
}

TEST_F(GlBackend, UploadedVerticesDrawFromAnyVertex) {
    GlTestOpen(32, 16);
    target(0, 32, 16);
    api.clear_framebuffer(true, true);
    std::vector<float> v = quad(-1, -1, 0, 1, 1, 0, 0), right = quad(0, -1, 1, 1, 0, 0, 1);
    // Both quads go into one upload: vertices 0 to 5 are the left half, 6 to 11 the right. Drawing
    // two triangles from vertex 6 must therefore leave the left half black.
    v.insert(v.end(), right.begin(), right.end());
    useShadeKey();
    api.upload_vertices(v.data(), v.size());
    api.draw_uploaded(6, 2);  // the right half only
    EXPECT_TRUE(Near(GlWindowPixel(4, 8, 16), Px{0, 0, 0, 255}));
    EXPECT_TRUE(Near(GlWindowPixel(28, 8, 16), Px{0, 0, 255, 255}));
}

// ---------------------------------------------------------------------------
// Framebuffers and resolves.

TEST_F(GlBackend, AZeroSizeFramebufferIsOnePixel) {
    int fb = api.create_framebuffer();
    // GL cannot complete a framebuffer whose attachments have no area, so each zero side is raised
    // to 1 and the framebuffer stays usable.
    api.update_framebuffer_parameters(fb, 0, 0, 1, true);
    const GlFramebuffer* e = gfx_opengl_framebuffer(fb);
    EXPECT_EQ(e->width, 1u);
    EXPECT_EQ(e->height, 1u);
    target(fb, 1, 1);
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    drawQuad(-1, -1, 1, 1, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(Near(GlPixelFromBottom(0, 0), Px{0, 255, 255, 255}));
}

TEST_F(GlBackend, SamplesAboveTheDriverMaximumAreHalved) {
    GLint maxSamples = 0;
    gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The sample counts and log texts below are written for a maximum of 4, so a driver with
    // another limit ends the test here with a clear message.
    ASSERT_EQ(maxSamples, 4) << "llvmpipe offers 4 samples";
    int fb = api.create_framebuffer();
    testing::internal::CaptureStderr();
    api.update_framebuffer_parameters(fb, 32, 32, 8, true);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_opengl_framebuffer(fb)->msaa_level, 4u);
    EXPECT_NE(log.find("GL: up to 4x MSAA"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "GL: 8x MSAA is beyond the driver's 4x; using 4x\n"), 1u) << log;
    // The status query looks at the bound framebuffer, so this one has to be made the target
    // first.
    api.start_draw_to_framebuffer(fb, 1.0f);
    EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // The same request again says nothing new; the driver's own count nothing at all.
    testing::internal::CaptureStderr();
    // The new size forces the storage to be made again, still with more samples than the driver
    // has, yet the notice must not be repeated.
    api.update_framebuffer_parameters(fb, 16, 16, 8, true);
    api.update_framebuffer_parameters(fb, 16, 16, 4, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("MSAA is beyond"), std::string::npos);
}

// A driver whose framebuffers stop at 64 pixels a side.
void APIENTRY smallSides(GLenum what, GLint* v) {
    // The real driver answers first and only the two size limits are overwritten, so all other
    // queries stay true.
    sReal.GetIntegerv(what, v);
    if (what == GL_MAX_RENDERBUFFER_SIZE || what == GL_MAX_TEXTURE_SIZE) *v = 64;
}

TEST_F(GlBackend, ASideBeyondTheDriversLargestIsCutToItWithALine) {
    sReal = gl;
    // The renderer is already open when the limit changes, so the test depends on the backend
    // asking for the largest side while it sizes a framebuffer.
    gl.GetIntegerv = smallSides;
    // The order matters because the notice comes once: 65 x 64 is the first cut and is logged,
    // while the later cuts are silent. The sides are cut separately, so 20 x 200 becomes 20 x 64
    // and does not keep its shape.
    struct Case {
        u32 w, h, wantW, wantH;
        bool logged;
    } cases[] = {{64, 64, 64, 64, false}, {65, 64, 64, 64, true}, {64, 65, 64, 64, false}, {20, 200, 20, 64, false}};
    for (const Case& c : cases) {
        int fb = api.create_framebuffer();
        testing::internal::CaptureStderr();
        api.update_framebuffer_parameters(fb, c.w, c.h, 1, true);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gfx_opengl_framebuffer(fb)->width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(gfx_opengl_framebuffer(fb)->height, c.wantH) << c.w << "x" << c.h;
        // One line, at the first cut.
        char line[96];
        // The line names the size that was asked for, not the size after the cut.
        snprintf(line, sizeof line, "GL: a %ux%u framebuffer is beyond the driver's largest side, 64; cut to it", c.w, c.h);
        EXPECT_EQ(CountOf(log, line), c.logged ? 1u : 0u) << log;
        api.start_draw_to_framebuffer(fb, 1.0f);
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }
    gl = sReal;
}

// A driver that refuses 4 samples: it remembers the samples last asked of a
// multisampled renderbuffer and calls such a framebuffer incomplete.
GLsizei sAskedSamples;
// Notes the sample count and forwards the request, so the storage really exists; refuseFour then
// bases its answer on this note.
void APIENTRY askSamples(GLenum t, GLsizei samples, GLenum f, GLsizei w, GLsizei h) {
    sAskedSamples = samples;
    sReal.RenderbufferStorageMultisample(t, samples, f, w, h);
}
// Turns down a framebuffer whose last request was for 4 samples or more and otherwise lets the
// driver decide, so the retry with 2 gets a genuine answer.
GLenum APIENTRY refuseFour(GLenum target) {
    return sAskedSamples >= 4 ? GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE : sReal.CheckFramebufferStatus(target);
}

TEST_F(GlBackend, ARejectedSampleCountFallsBackToHalf) {
    sReal = gl;
    // The wrappers go in after opening and before any multisampled framebuffer is made. The 0x8d56
    // expected in the log is GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, the value refuseFour returns.
    gl.CheckFramebufferStatus = refuseFour;
    gl.RenderbufferStorageMultisample = askSamples;
    int fb = api.create_framebuffer();
    testing::internal::CaptureStderr();
    api.update_framebuffer_parameters(fb, 32, 32, 4, true);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gfx_opengl_framebuffer(fb)->msaa_level, 2u);
    EXPECT_NE(log.find("GL: 4x MSAA framebuffer rejected (0x8d56), trying 2x"), std::string::npos) << log;
    // The cap stays lowered for later requests.
    int fb2 = api.create_framebuffer();
    // Four samples are asked for again, but this framebuffer should go straight to 2, since the
    // failed attempt lowered the limit for the whole renderer.
    api.update_framebuffer_parameters(fb2, 16, 16, 4, true);
    EXPECT_EQ(gfx_opengl_framebuffer(fb2)->msaa_level, 2u);
    gl = sReal;
}

TEST_F(GlBackend, AMultisampledTargetResolvesItsEdges) {
    GlTestOpen(32, 32);
    int fb = api.create_framebuffer();
    api.update_framebuffer_parameters(fb, 32, 32, 4, true);
    target(fb, 32, 32);
    api.clear_framebuffer(true, true);
    useShadeKey();
    // A white triangle over the lower-left half, its edge the diagonal.
    std::vector<float> v = {-1, -1, 0, 1, 1, 1, 1, 1, -1, 0, 1, 1, 1, 1, -1, 1, 0, 1, 1, 1, 1};
    api.draw_triangles(v.data(), v.size(), 1);
    api.start_draw_to_framebuffer(0, 1.0f);
    api.resolve_msaa_color_buffer(0, fb);
    int partial = 0;
    // Window rows count from the top, so the edge from the top-left corner to the bottom-right one
    // crosses the pixels (x, x).
    for (int x = 0; x < 32; x++) {
        int r = GlWindowPixel(x, x, 32).r;  // on the diagonal
        // With four samples a half-covered pixel is about 128, and one or three covered samples
        // give about 64 or 191. The limits accept these and leave out pure black and white, which
        // is what an edge without anti-aliasing would give.
        if (r > 40 && r < 215) partial++;
    }
    EXPECT_GT(partial, 16) << "edge pixels are blends of their samples";
    // One pixel deep inside the triangle and one far outside it show that the resolve blends only
    // at the edge and does not flip the picture.
    EXPECT_TRUE(Near(GlWindowPixel(3, 28, 32), Px{255, 255, 255, 255}));
    EXPECT_TRUE(Near(GlWindowPixel(28, 3, 32), Px{0, 0, 0, 255}));
}

// The game framebuffer: the left half red, the right half blue.
int redBlueFramebuffer(int w, int h) {
    // The colours meet at clip x = 0, which is column 8 of a framebuffer 16 wide. It has a single
    // sample, so a resolve from it is purely a scaled copy.
    int fb = api.create_framebuffer();
    api.update_framebuffer_parameters(fb, u32(w), u32(h), 1, true);
    target(fb, w, h);
    drawQuad(-1, -1, 0, 1, 1, 0, 0);
    drawQuad(0, -1, 1, 1, 0, 0, 1);
    return fb;
}

// The present area to set, and the window columns at which red, blue and the black on the right
// should begin. A present width of 0 means the whole window.
struct ResolveCase {
    const char* what;
    int present_w, present_x;
    int red_from, blue_from, black_from;  // window columns
};
// A present area 60 wide from column 10 ends at 70 and has its middle at 40. The whole window of
// 80 also has its middle at 40, so only the outer edges differ between the cases.
const ResolveCase kResolves[] = {
    {"whole window", 0, 0, 0, 40, 80},
    {"pillarboxed", 60, 10, 10, 40, 70},
};

TEST_F(GlBackend, ResolveScalesIntoTheWindowOrItsPresentArea) {
    for (const ResolveCase& c : kResolves) {
        GlTestOpen(80, 30);
        int fb = redBlueFramebuffer(16, 12);
        api.start_draw_to_framebuffer(0, 1.0f);
        // The window is made black first because the resolve fills only the present area; the side
        // bars show whatever was there before.
        api.clear_framebuffer(true, true);
        g_GfxPresentW = c.present_w;
        g_GfxPresentX = c.present_x;
        api.resolve_msaa_color_buffer(0, fb);
        // Zero means no present area, so later resolves cover the whole window again.
        g_GfxPresentW = g_GfxPresentX = 0;
        for (int x = 0; x < 80; x++)
            for (int y : {0, 15, 29}) {
                // Every column is compared, including 39 and 40 on either side of the colour
                // change, so a copy that blended neighbouring columns while stretching would show
                // up there.
                Px want = x < c.red_from ? Px{0, 0, 0, 255}
                          : x < c.blue_from ? Px{255, 0, 0, 255}
                          : x < c.black_from ? Px{0, 0, 255, 255}
                                             : Px{0, 0, 0, 255};
                Px got = GlWindowPixel(x, y, 30);
                EXPECT_TRUE(Near(got, want)) << c.what << " at " << x << "," << y << ": " << Str(got);
            }
    }
}

TEST_F(GlBackend, WithFramebufferEffectsOffOnlyTheWindowIsDrawn) {
    // Set before the renderer opens, because the notice is logged during opening.
    gfx_framebuffers_enabled = false;
    testing::internal::CaptureStderr();
    GlTestOpen();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GL: framebuffer effects disabled by user"), std::string::npos);
    int fb = api.create_framebuffer();
    api.update_framebuffer_parameters(fb, 64, 48, 4, true);
    // The entry still records its size, so code that asks for the dimensions gets an answer, but
    // no GL framebuffer or depth buffer stands behind it. Starting a draw then returns false even
    // for framebuffer 0, the window.
    EXPECT_EQ(gfx_opengl_framebuffer(fb)->width, 64u);
    EXPECT_EQ(gfx_opengl_framebuffer(fb)->fbo, 0u);
    EXPECT_FALSE(gfx_opengl_framebuffer(fb)->has_depth_buffer);
    EXPECT_FALSE(api.start_draw_to_framebuffer(fb, 1.0f));
    EXPECT_FALSE(api.start_draw_to_framebuffer(0, 1.0f));
    gfx_framebuffers_enabled = true;
}

TEST_F(GlBackend, StartDrawRefusesAnUnknownFramebuffer) {
    // No framebuffer has been created in this test, so 7 names none and must be refused without
    // harming the later switch to the window.
    EXPECT_FALSE(api.start_draw_to_framebuffer(7, 1.0f));
    EXPECT_TRUE(api.start_draw_to_framebuffer(0, 1.0f));
}

// ---------------------------------------------------------------------------
// The frame-rate counter and the screenshot.

// What the top-left corner of a 240-line window shows after draw_counter(10):
// '.' the grey the window was cleared to, 'k' the counter's black backing,
// 'Y' the yellow of the digits, drawn from their 3 x 5 glyphs.
const char* const kCounter10[] = {
    "............",
    "............",
    "..kkkkkkkkk.",
    "..kkYkkYYYk.",
    "..kYYkkYkYk.",
    "..kkYkkYkYk.",
    "..kkYkkYkYk.",
    "..kYYYkYYYk.",
    "..kkkkkkkkk.",
    "............",
};

// Turns a character of the picture into the colour expected on screen. Everything but 'k' and 'Y'
// counts as the untouched grey.
Px colourOf(char c) {
    switch (c) {
    case 'k': return {0, 0, 0, 255};
    case 'Y': return {255, 255, 51, 255};
    default: return {128, 128, 128, 255};
    }
}

TEST_F(GlBackend, CounterDigitsReachTheScreenshotTopRowFirst) {
    GlTestOpen(320, 240);
    GlClearWindow(128 / 255.0f, 128 / 255.0f, 128 / 255.0f);
    // At 240 lines one glyph pixel is one window pixel. Two digits of 3 columns with a column
    // before, between and after them make a backing 9 wide, from column 2 to 10.
    api.draw_counter(10);
    api.screenshot("counter_10.bmp");
    Bmp bmp;
    ASSERT_TRUE(LoadBmp("counter_10.bmp", &bmp));
    ASSERT_EQ(bmp.w, 320);
    ASSERT_EQ(bmp.h, 240);
    // The loop limits are the picture's 10 rows and 12 columns, so the grey border outside the
    // backing is checked as well.
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 12; x++)
            EXPECT_TRUE(Near(bmp.at(x, y), colourOf(kCounter10[y][x]))) << x << "," << y << " " << Str(bmp.at(x, y));
}

TEST_F(GlBackend, ANegativeCounterShowsZero) {
    GlTestOpen(320, 240);
    GlClearWindow(0.5f, 0.5f, 0.5f);
    api.draw_counter(-5);
    // One digit: the backing ends at column 6; '0' has a hole in its middle row.
    EXPECT_TRUE(Near(GlWindowPixel(3, 3, 240), colourOf('Y')));
    // The digit covers columns 3 to 5 and rows 3 to 7, so (4, 5) is its centre. Column 6 is the
    // margin on its right and column 7 is already outside the backing.
    EXPECT_TRUE(Near(GlWindowPixel(4, 5, 240), colourOf('k')));
    EXPECT_TRUE(Near(GlWindowPixel(6, 5, 240), colourOf('k')));
    EXPECT_TRUE(Near(GlWindowPixel(7, 5, 240), colourOf('.')));
}

TEST_F(GlBackend, CounterScalesWithTallWindows) {
    GlTestOpen(1440, 1080);  // scale 1080 / 240 = 4
    GlClearWindow(0.5f, 0.5f, 0.5f);
    api.draw_counter(7);
    // '7' is 0x7249: top row full, then one pixel on the right per row.
    for (int x = 12; x < 24; x++) EXPECT_TRUE(Near(GlWindowPixel(x, 12, 1080), colourOf('Y'))) << x;
    EXPECT_TRUE(Near(GlWindowPixel(12, 16, 1080), colourOf('k')));
    EXPECT_TRUE(Near(GlWindowPixel(20, 16, 1080), colourOf('Y')));
    EXPECT_TRUE(Near(GlWindowPixel(8, 8, 1080), colourOf('k')));    // backing from 2s
    EXPECT_TRUE(Near(GlWindowPixel(7, 8, 1080), colourOf('.')));
    EXPECT_TRUE(Near(GlWindowPixel(8, 35, 1080), colourOf('k')));   // backing to 9s
    EXPECT_TRUE(Near(GlWindowPixel(8, 36, 1080), colourOf('.')));
}

}  // namespace
