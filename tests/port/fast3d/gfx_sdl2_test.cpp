// The SDL2 window: the order of OpenGL context requests and what each
// failure logs, the fallbacks a real driver takes, the default size and the
// swap interval. Headless (SDL's offscreen driver on EGL).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_sdl.h"
#include "tests/port/fast3d/kit/gl_kit.h"

namespace {

// A scripted driver: the outcome of each request in turn, and the requests made.
struct Script {
    std::vector<GlTryOutcome> outcomes;
    std::vector<GlContextVersion> asked;
};

GlTryOutcome scripted(const GlContextVersion& v, void* user, const char** error) {
    Script* s = static_cast<Script*>(user);
    s->asked.push_back(v);
    *error = "scripted refusal";
    return s->asked.size() <= s->outcomes.size() ? s->outcomes[s->asked.size() - 1] : GL_TRY_OK;
}

struct OrderCase {
    const char* what;
    std::vector<GlTryOutcome> outcomes;
    int chosen;
    std::vector<std::string> log;  // in order
};

const GlTryOutcome W = GL_TRY_NO_WINDOW, C = GL_TRY_NO_CONTEXT, K = GL_TRY_OK;

const OrderCase kOrder[] = {
    {"the first request", {K}, 0, {"SDL: GL 3.0 context, video driver"}},
    {"only ES", {C, C, C, K}, 3,
     {"SDL: no GL 3.0 context: scripted refusal", "SDL: no GL 4.1 context: scripted refusal",
      "SDL: no GL 3.2 context: scripted refusal", "SDL: GL 3.0 context"}},
    {"no core profile", {K}, 0, {"SDL: GL 3.0 context"}},
    {"no window for the first two", {W, W, K}, 2,
     {"SDL: no window for GL 3.0: scripted refusal", "SDL: no window for GL 4.1: scripted refusal",
      "SDL: GL 3.2 context"}},
    {"the last resort", {C, C, C, W, K}, 4, {"SDL: no window for GL 3.0: scripted refusal", "SDL: GL 2.1 context"}},
    {"nothing at all", {C, C, C, C, C}, -1, {"SDL: no GL 2.1 context: scripted refusal"}},
};

TEST(GlContextSearch, TriesTheVersionsInOrderAndLogsEachFailure) {
    for (const OrderCase& c : kOrder) {
        Script s{c.outcomes, {}};
        testing::internal::CaptureStderr();
        int chosen = gfx_sdl_find_context(scripted, &s);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(chosen, c.chosen) << c.what;
        EXPECT_EQ(int(s.asked.size()), c.chosen < 0 ? 5 : c.chosen + 1) << c.what;
        size_t at = 0;
        for (const std::string& line : c.log) {
            size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": no \"" << line << "\" in order in\n" << log;
            if (found != std::string::npos) at = found + line.size();
        }
    }
    // The order itself, as every request of a failing driver shows it.
    Script s{{C, C, C, C, C}, {}};
    gfx_sdl_find_context(scripted, &s);
    const int want[5][3] = {{3, 0, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
                            {4, 1, SDL_GL_CONTEXT_PROFILE_CORE},
                            {3, 2, SDL_GL_CONTEXT_PROFILE_CORE},
                            {3, 0, SDL_GL_CONTEXT_PROFILE_ES},
                            {2, 1, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY}};
    ASSERT_EQ(s.asked.size(), 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(s.asked[i].major, want[i][0]) << i;
        EXPECT_EQ(s.asked[i].minor, want[i][1]) << i;
        EXPECT_EQ(s.asked[i].profile, want[i][2]) << i;
    }
}

// Draws a constant white key over a 32 x 32 window; the green it left.
int drawWhite(void) {
    gfx_opengl_api.start_draw_to_framebuffer(0, 1.0f);
    gfx_opengl_api.set_viewport(0, 0, 32, 32);
    gfx_opengl_api.set_scissor(0, 0, 32, 32);
    gfx_opengl_api.clear_framebuffer(true, true);
    gfx_opengl_api.create_and_load_new_shader(u64(SHADER_1) << 12, 0);
    float v[12] = {-1, -1, 0, 1, 3, -1, 0, 1, -1, 3, 0, 1};
    gfx_opengl_api.draw_triangles(v, 12, 1);
    return GlWindowPixel(16, 16, 32).g;
}

void esOnlyChild(void) {
    GlTestOpen(32, 32);
    const GlFacts& f = gfx_opengl_facts();
    int generated = drawWhite();
    // The single combiner program compiles as GLSL ES too.
    setenv("GMOR_UBERSHADER", "1", 1);
    GlTestOpen(32, 32);
    int single = drawWhite();
    fprintf(stderr, "es %d glsl %s pixels %d %d single %d\n", f.es, f.glsl_version_str, generated, single,
            gfx_opengl_facts().uber);
    exit(0);
}

// A driver that grants only OpenGL ES: three warnings, then the ES context,
// and the backend writes its shaders for GLSL ES 3.00.
TEST(GlContextFallback, AnEsOnlyDriverGetsTheEsContext) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MESA_GL_VERSION_OVERRIDE", "2.0", 1);
    EXPECT_EXIT(esOnlyChild(),
        testing::ExitedWithCode(0),
        "SDL: no GL 3.0 context.*SDL: no GL 4.1 context.*SDL: no GL 3.2 context.*SDL: GL 3.0 context.*"
        "GL: using core profile or ES.*es 1 glsl 300 es pixels 255 255 single 1");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
}

void coreChild(void) {
    GlTestOpen(32, 32);
    const GlFacts& f = gfx_opengl_facts();
    int generated = drawWhite();
    setenv("GMOR_UBERSHADER", "1", 1);
    GlTestOpen(32, 32);
    int single = drawWhite();
    fprintf(stderr, "core %d glsl %s pixels %d %d\n", f.core_profile, f.glsl_version_str, generated, single);
    exit(0);
}

// A driver that grants a core 3.2 context even for the compatibility request:
// the backend goes by what it got (GLSL 1.50, a vertex array object).
TEST(GlContextFallback, ACoreContextForACompatibilityRequestIsTreatedAsCore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MESA_GL_VERSION_OVERRIDE", "3.2FC", 1);
    EXPECT_EXIT(coreChild(), testing::ExitedWithCode(0),
                "SDL: GL 3.0 context.*GL: using core profile or ES.*core 1 glsl 150 core pixels 255 255");
    unsetenv("MESA_GL_VERSION_OVERRIDE");
}

void zeroSizeChild(void) {
    GfxWindowInitSettings set{"zero", 0, 0, false, false, true};
    gfx_sdl.init(&set);
    u32 w = 0, h = 0;
    gfx_sdl.get_dimensions(&w, &h, nullptr, nullptr);
    fprintf(stderr, "size %ux%u fullscreen %d\n", w, h, gfx_sdl.get_fullscreen_state());
    exit(0);
}

TEST(GlWindow, ZeroSettingsOpenA640By480Window) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zeroSizeChild(),
        testing::ExitedWithCode(0), "size 640x480 fullscreen 0");
}

void openWithDriver(const char* driver, bool gpu) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    gfx_sdl_use_gpu = gpu;
    GfxWindowInitSettings set{"none", 320, 240, false, false, true};
    gfx_sdl.init(&set);
    exit(0);
}

// A video driver without OpenGL: every request is refused, then the program
// stops with the message a player sees.
TEST(GlWindow, NoContextAtAllIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(openWithDriver("dummy", false), testing::ExitedWithCode(1),
                "SDL: no window for GL 3.0.*SDL: no window for GL 2.1.*"
                "fatal: Could not open a window with an OpenGL context");
    EXPECT_EXIT(openWithDriver("dummy", true), testing::ExitedWithCode(1), "fatal: Could not open a window:");
}

TEST(GlWindow, SwapIntervalTwoIsPlainVerticalSync) {
    GlTestOpen();
    ASSERT_TRUE(gfx_sdl.set_swap_interval(0));
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    ASSERT_TRUE(gfx_sdl.set_swap_interval(2));
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    // Adaptive sync is applied where the driver has it, else plain sync.
    ASSERT_TRUE(gfx_sdl.set_swap_interval(-1));
    int now = SDL_GL_GetSwapInterval();
    EXPECT_TRUE(now == -1 || now == 1) << now;
}

TEST(GlWindow, DimensionsAreTheDrawableSize) {
    GlTestOpen();
    u32 w = 0, h = 0;
    s32 x = -1, y = -1;
    gfx_sdl.get_dimensions(&w, &h, &x, &y);
    EXPECT_EQ(w, u32(kGlWindowW));
    EXPECT_EQ(h, u32(kGlWindowH));
    EXPECT_NE(gfx_sdl_window(), nullptr);
    // A refresh rate is a rate or unknown, never negative.
    EXPECT_GE(gfx_sdl_refresh_rate(), 0.0f);
}

}  // namespace
