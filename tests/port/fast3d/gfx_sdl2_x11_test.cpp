// The SDL2 window on a real X display (the test command runs under Xvfb):
// it opens, shows frames, and switches between exclusive fullscreen,
// borderless fullscreen and a window. Skipped when no display is available.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_sdl.h"

namespace {

class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        const char* d = getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display (DISPLAY unset): run under xvfb-run";
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no X display: " << SDL_GetError();
        if (!gfx_sdl_window()) {
            GfxWindowInitSettings set{"x11 test", 320, 240, false, false, true};
            gfx_sdl.init(&set);
            gfx_opengl_api.init();
        }
    }
};

// n frames of the window's size drawn and shown, each with its counter.
void ShowFrames(u32 w, u32 h, int n) {
    gfx_opengl_api.update_framebuffer_parameters(0, w, h, 1, true);
    for (int i = 0; i < n; i++) {
        gfx_opengl_api.start_frame();
        gfx_opengl_api.start_draw_to_framebuffer(0, 1.0f);
        gfx_opengl_api.clear_framebuffer(true, true);
        gfx_opengl_api.draw_counter(i);
        gfx_opengl_api.end_frame();
        gfx_sdl.swap_buffers_begin();
        gfx_sdl.swap_buffers_end();
    }
}

Uint32 fullscreenFlags(void) {
    return SDL_GetWindowFlags(gfx_sdl_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
}

TEST_F(X11Window, OpensAndShowsFrames) {
    u32 w = 0, h = 0;
    gfx_sdl.get_dimensions(&w, &h, nullptr, nullptr);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    EXPECT_TRUE(SDL_GetWindowFlags(gfx_sdl_window()) & SDL_WINDOW_SHOWN);
    ShowFrames(w, h, 3);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(X11Window, SwitchesBetweenFullscreenKindsAndBack) {
    gfx_sdl_set_window(true, true, 320, 240);
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 1);
    EXPECT_EQ(fullscreenFlags(), Uint32(SDL_WINDOW_FULLSCREEN));
    // Exclusive to borderless: out of fullscreen and in again.
    gfx_sdl_set_window(true, false, 320, 240);
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 1);
    EXPECT_EQ(fullscreenFlags(), Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    // Asking again for the state it is in changes nothing.
    gfx_sdl.set_fullscreen(true);
    EXPECT_EQ(fullscreenFlags(), Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    gfx_sdl_set_window(false, false, 400, 300);
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 0);
    EXPECT_EQ(fullscreenFlags(), 0u);
    int w = 0, h = 0;
    SDL_GetWindowSize(gfx_sdl_window(), &w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
}

// The shutdown's close, right after frames were handed to the driver:
// the context released (none current), the window gone, the display still
// usable (a window opens again), and a second close does nothing.
TEST_F(X11Window, ClosingReleasesTheContextThenTheWindowOnce) {
    u32 w = 0, h = 0;
    gfx_sdl.get_dimensions(&w, &h, nullptr, nullptr);
    ShowFrames(w, h, 3);
    ASSERT_NE(SDL_GL_GetCurrentContext(), nullptr);
    gfx_sdl_close();
    EXPECT_EQ(gfx_sdl_window(), nullptr);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    gfx_sdl_close();
    EXPECT_EQ(gfx_sdl_window(), nullptr);
    GfxWindowInitSettings set{"x11 test", 320, 240, false, false, true};
    gfx_sdl.init(&set);
    gfx_opengl_api.init();
    EXPECT_NE(gfx_sdl_window(), nullptr);
    EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
}

}  // namespace
