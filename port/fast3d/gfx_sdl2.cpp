// The game window on SDL2: opened with the first OpenGL context of a fixed
// order that the driver grants (or for Vulkan when the GPU backend draws),
// fullscreen switching, the drawable size, buffer swaps and the swap interval.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_sdlgpu.h"
#include "port/src/log.h"

// Window creation, size queries, swaps and closing all branch on this, so it must keep its value
// for as long as the window lives.
bool gfx_sdl_use_gpu = false;

// An earlier entry wins even if the driver could grant a later one: when 3.0 compatibility is
// refused and 4.1 core granted, the search ends at index 1. The length is repeated as the loop
// bound in gfx_sdl_find_context.
const GlContextVersion kGlContextOrder[5] = {
    {3, 0, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
    {4, 1, SDL_GL_CONTEXT_PROFILE_CORE},
    {3, 2, SDL_GL_CONTEXT_PROFILE_CORE},
    {3, 0, SDL_GL_CONTEXT_PROFILE_ES},
    {2, 1, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY},
};

// Null means no window, which most functions below test first. ctx stays null when the GPU backend
// draws.
static SDL_Window* wnd;
static SDL_GLContext ctx;
static bool fullscreen_state;
static bool fullscreen_exclusive;
// In OpenGL mode this changes only when SDL accepts an interval; init applies the starting value.
static int swap_interval = 1;

static const char* videoDriver(void) {
    const char* d = SDL_GetCurrentVideoDriver();
    // SDL answers null before a video driver is running, and the log's %s needs a string.
    return d ? d : "none";
}

int gfx_sdl_find_context(GlTryFn attempt, void* user) {
    for (int i = 0; i < 5; i++) {
        const GlContextVersion& v = kGlContextOrder[i];
        // Gives the log a valid string even if an attempt fails without setting a reason.
        const char* error = "";
        switch (attempt(v, user, &error)) {
        case GL_TRY_NO_WINDOW:
            Port_Log("SDL: no window for GL %d.%d: %s", v.major, v.minor, error);
            break;
        case GL_TRY_NO_CONTEXT:
            Port_Log("SDL: no GL %d.%d context: %s", v.major, v.minor, error);
            break;
        case GL_TRY_OK:
            Port_Log("SDL: GL %d.%d context, video driver %s", v.major, v.minor, videoDriver());
            return i;
        }
    }
    return -1;
}

// What stays the same from one attempt to the next; it reaches tryGlWindow through the untyped
// user pointer.
struct WindowRequest {
    const char* title;
    int w, h;
    Uint32 flags;
};

// SDL reads the attributes when it creates the window and context, so they are set first and the
// window is made anew for each version. Success leaves wnd and ctx set; either failure leaves both
// null.
static GlTryOutcome tryGlWindow(const GlContextVersion& v, void* user, const char** error) {
    const WindowRequest* r = static_cast<const WindowRequest*>(user);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, v.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, v.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, v.profile);
    wnd = SDL_CreateWindow(r->title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, r->w, r->h,
                           r->flags | SDL_WINDOW_OPENGL);
    if (!wnd) {
        *error = SDL_GetError();
        return GL_TRY_NO_WINDOW;
    }
    ctx = SDL_GL_CreateContext(wnd);
    if (!ctx) {
        *error = SDL_GetError();
        // Without this the next attempt would overwrite wnd and leave a hidden window behind.
        SDL_DestroyWindow(wnd);
        wnd = nullptr;
        return GL_TRY_NO_CONTEXT;
    }
    return GL_TRY_OK;
}

// Enters or leaves fullscreen. Exclusive fullscreen takes the display mode
// closest to the desktop's, so the display keeps its size and refresh rate;
// borderless fullscreen covers the desktop without a mode change.
static void apply_fullscreen(bool on) {
    Uint32 flag = 0;
    if (on && fullscreen_exclusive) {
        // The display mode is set only if all three queries succeed; otherwise fullscreen is
        // entered with the mode SDL already has for the window.
        int display = SDL_GetWindowDisplayIndex(wnd);
        SDL_DisplayMode desk, closest;
        if (display >= 0 && SDL_GetDesktopDisplayMode(display, &desk) == 0 &&
            SDL_GetClosestDisplayMode(display, &desk, &closest))
            SDL_SetWindowDisplayMode(wnd, &closest);
        flag = SDL_WINDOW_FULLSCREEN;
    } else if (on) {
        flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // A flag of 0 returns to a normal window.
    SDL_SetWindowFullscreen(wnd, flag);
    fullscreen_state = on;
}

static void gfx_sdl_init(const GfxWindowInitSettings* set) {
    // The host may have started SDL video already; then it is left as it is.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        Port_Fatal("Could not open a window:\n%s", SDL_GetError());
    // A zero size falls back to 640 x 480. The window starts hidden so that failed context
    // attempts do not flash on the screen; it is shown once centred.
    WindowRequest r{set->title ? set->title : "", set->width ? int(set->width) : 640,
                    set->height ? int(set->height) : 480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE};
    if (set->allow_hidpi) r.flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    // Stored before the end of this function, where apply_fullscreen reads it to choose the kind
    // of fullscreen.
    fullscreen_exclusive = set->fullscreen_is_exclusive;

    if (gfx_sdl_use_gpu) {
        wnd = SDL_CreateWindow(r.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, r.w, r.h,
                               r.flags | SDL_WINDOW_VULKAN);
        if (!wnd) Port_Fatal("Could not open a window:\n%s", SDL_GetError());
        Port_Log("SDL: window for SDL_gpu, video driver %s", videoDriver());
    } else {
        // These three hold for every attempt, so they are set once, outside the search.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        if (gfx_sdl_find_context(tryGlWindow, &r) < 0)
            Port_Fatal("Could not open a window with an OpenGL context:\n%s", SDL_GetError());
        // The swap interval belongs to the current context, hence this order.
        SDL_GL_MakeCurrent(wnd, ctx);
        SDL_GL_SetSwapInterval(swap_interval);
    }
    SDL_SetWindowPosition(wnd, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(wnd);
    if (set->fullscreen) apply_fullscreen(true);
}

static s32 gfx_sdl_get_fullscreen_state(void) { return fullscreen_state ? 1 : 0; }

static void gfx_sdl_set_fullscreen(bool enable) {
    // Repeating the present state does nothing, which avoids a needless mode switch.
    if (!wnd || fullscreen_state == enable) return;
    apply_fullscreen(enable);
}

void gfx_sdl_set_window(bool fullscreen, bool exclusive, int width, int height) {
    if (!wnd) return;
    if (fullscreen) {
        // Already in the wanted kind of fullscreen. Going from exclusive to borderless, or back,
        // passes through windowed mode, so that the new kind is entered afresh. Width and height
        // are used only for a windowed request.
        if (fullscreen_state && fullscreen_exclusive == exclusive) return;
        fullscreen_exclusive = exclusive;
        if (fullscreen_state) apply_fullscreen(false);
        apply_fullscreen(true);
        return;
    }
    // Fullscreen is left first, so that the new size applies to the normal window.
    if (fullscreen_state) apply_fullscreen(false);
    SDL_SetWindowSize(wnd, width, height);
}

// Reports zeros when there is no window. The position pointers may be null; the size pointers may
// not.
static void gfx_sdl_get_dimensions(u32* width, u32* height, s32* posX, s32* posY) {
    int w = 0, h = 0, x = 0, y = 0;
    if (wnd) {
        // Pixels, not window units: they differ on high-density displays.
        if (gfx_sdl_use_gpu) SDL_Vulkan_GetDrawableSize(wnd, &w, &h);
        else SDL_GL_GetDrawableSize(wnd, &w, &h);
        SDL_GetWindowPosition(wnd, &x, &y);
    }
    *width = u32(w);
    *height = u32(h);
    if (posX) *posX = x;
    if (posY) *posY = y;
}

// The whole swap happens here, which leaves the matching end call empty.
static void gfx_sdl_swap_buffers_begin(void) {
    if (gfx_sdl_use_gpu) gfx_sdlgpu_swap();
    else if (wnd) SDL_GL_SwapWindow(wnd);
}

static void gfx_sdl_swap_buffers_end(void) {}

// On OpenGL, 2 goes straight to interval 1. A refused -1 also ends at 1, while any other refused
// value returns false and keeps the old interval. True therefore means some interval was set, not
// always the one asked for.
static bool gfx_sdl_set_swap_interval(int interval) {
    if (gfx_sdl_use_gpu) {
        swap_interval = interval;
        return gfx_sdlgpu_set_swap_interval(interval);
    }
    if (interval != 2) {
        if (SDL_GL_SetSwapInterval(interval) == 0) {
            swap_interval = interval;
            return true;
        }
        if (interval != -1) return false;
    }
    // 2 is plain vertical sync; a refused adaptive interval falls back to it.
    if (SDL_GL_SetSwapInterval(1) == 0) {
        swap_interval = 1;
        return true;
    }
    return false;
}

SDL_Window* gfx_sdl_window(void) { return wnd; }

void gfx_sdl_close(void) {
    if (!wnd || gfx_sdl_use_gpu) return;
    if (ctx) {
        // The context is detached before it is deleted, and deleted while its window still exists.
        SDL_GL_MakeCurrent(wnd, nullptr);
        SDL_GL_DeleteContext(ctx);
        ctx = nullptr;
    }
    SDL_DestroyWindow(wnd);
    // Makes a second call return at once and lets the other functions see that the window is gone.
    wnd = nullptr;
}

float gfx_sdl_refresh_rate(void) {
    if (!wnd) return 0.0f;
    int display = SDL_GetWindowDisplayIndex(wnd);
    SDL_DisplayMode mode;
    // SDL itself gives a rate of 0 for a mode whose rate is unspecified, so that case also reads
    // as unknown.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
    return float(mode.refresh_rate);
}

// The entries are matched by position, so their order must follow the members of
// GfxWindowManagerAPI.
GfxWindowManagerAPI gfx_sdl = {
    gfx_sdl_init,
    gfx_sdl_get_fullscreen_state,
    gfx_sdl_set_fullscreen,
    gfx_sdl_get_dimensions,
    gfx_sdl_swap_buffers_begin,
    gfx_sdl_swap_buffers_end,
    gfx_sdl_set_swap_interval,
};
