/*
 * Puts the SDL GPU renderer on one shared X11 window and reads the shown picture back through the
 * X server. VkWindowApi records the wanted size, and the API's init then creates the window or
 * resizes it to match. Until that init has run there is no window, and VkWindowPixels returns
 * nothing.
 */
#include "tests/port/fast3d/kit/vk_kit.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "port/fast3d/gfx_sdlgpu.h"

namespace {

SDL_Window* sWindow;
u32 sW, sH;

SDL_Window* theWindow(void) { return sWindow; }

// Null when no window is open or SDL is not running on X11. win is optional and is written only on
// success.
Display* xDisplay(Window* win) {
    SDL_SysWMinfo info;
    // SDL requires the caller to fill in the version before it asks for window information.
    SDL_VERSION(&info.version);
    if (!sWindow || !SDL_GetWindowWMInfo(sWindow, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    if (win) *win = info.info.x11.window;
    return info.info.x11.display;
}

void openOnce(const GfxWindowInitSettings*) {
    if (!sWindow) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        sWindow = SDL_CreateWindow("vk test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(sW), int(sH),
                                   SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        gfx_sdlgpu_window_source = theWindow;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(sWindow, &w, &h);
    if (u32(w) != sW || u32(h) != sH) SDL_SetWindowSize(sWindow, int(sW), int(sH));
    // Let the X server settle the size before the first swapchain is made.
    if (Display* d = xDisplay(nullptr)) XSync(d, False);
    SDL_PumpEvents();
}

void dimensions(u32* w, u32* h, s32* x, s32* y) {
    *w = sW, *h = sH;
    if (x) *x = 0;
    if (y) *y = 0;
}

s32 notFullscreen(void) { return 0; }
void noFullscreen(bool) {}
// The whole swap happens here, which leaves swapEnd with nothing to do.
void swapBegin(void) { gfx_sdlgpu_swap(); }
void swapEnd(void) {}
bool interval(int i) { return gfx_sdlgpu_set_swap_interval(i); }

}  // namespace

std::string VkDisplayMissing(void) {
    const char* d = getenv("DISPLAY");
    if (!d || !*d) return "no X display (DISPLAY unset): run under xvfb-run";
    // An empty string means the display works. The video subsystem is left running after a
    // success.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return "";
    return std::string("SDL's video cannot start on the X display ") + d + ": " + SDL_GetError();
}

GfxWindowManagerAPI* VkWindowApi(u32 w, u32 h) {
    static GfxWindowManagerAPI wapi = {openOnce, notFullscreen, noFullscreen, dimensions, swapBegin, swapEnd, interval};
    // Set on every call, so a table returned earlier reports the new size too; the window itself
    // follows at the next init.
    sW = w, sH = h;
    return &wapi;
}

SDL_Window* VkWindow(void) { return sWindow; }

std::vector<Px> VkWindowPixels(int* w, int* h) {
    std::vector<Px> out;
    Window win;
    Display* dpy = xDisplay(&win);
    if (!dpy) return out;
    XSync(dpy, False);
    XWindowAttributes a;
    // Uses the size the X server reports, not the declared one. On failure the vector is empty and
    // w and h are untouched.
    if (!XGetWindowAttributes(dpy, win, &a)) return out;
    XImage* img = XGetImage(dpy, win, 0, 0, u32(a.width), u32(a.height), AllPlanes, ZPixmap);
    if (!img) return out;
    *w = a.width, *h = a.height;
    out.resize(size_t(a.width) * a.height);
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            // Reads red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0xFF8000
            // gives (255, 128, 0). Alpha is fixed at 255.
            unsigned long p = XGetPixel(img, x, y);
            out[size_t(y) * a.width + x] = {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), 255};
        }
    XDestroyImage(img);
    return out;
}
