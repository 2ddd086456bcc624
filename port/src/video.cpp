// Frame pacing and video presentation glue: starts the renderer from the
// settings, hands it each graphics task, decides when a frame is presented
// and whether frames in between are interpolated, and toggles fullscreen.
#include "port/src/video.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "port/fast3d/gfx_opengl.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_sdlgpu.h"
#include "port/fast3d/gfx_state.h"
#include "port/fast3d/gpu.h"
#include "port/src/config.h"
#include "port/src/log.h"
#include "port/src/os.h"
#include "port/src/ram.h"
#include "port/src/shadow.h"

namespace {

// Read by the game's frame pacer on its own thread.
std::atomic<int> sInterp{0};
int sCap;
u64 sNextPresentNs;
std::atomic<int> sBlack{0};
u32 sPasses;
int sLastLoggedCap = -1;

// GMOR_GFXLOG statistics: the interpolated presents (host main thread) and
// the game frames' fields (game main thread).
struct VideoStats {
    u64 interpNs;
    u32 interpCount;
    u32 fields[4];
    u32 frames;
} sStats;

bool statsOn(void) {
    static const bool on = getenv("GMOR_GFXLOG") != nullptr;
    return on;
}

// A setting brought into [lo, hi] with one warning when it was outside.
u32 inRange(const char* key, s32 v, s32 lo, s32 hi) {
    s32 r = v < lo ? lo : v > hi ? hi : v;
    if (r != v) Port_Log("video: %s = %d is out of range; using %d", key, v, r);
    return u32(r);
}

// The renderer's settings globals from gPortConfig (anisotropy only at start).
void setRendererGlobals(bool withAnisotropy) {
    const PortConfig& c = gPortConfig;
    // 0 and 1 both mean no multisampling; the backend lowers a count its driver cannot do.
    gfx_msaa_level = c.msaa == 0 ? 1 : inRange("msaa", c.msaa, 1, 16);
    gfx_n64_aa = c.n64AA != 0;
    if (withAnisotropy) gfx_anisotropy = c.anisotropy == 0 ? 1 : inRange("anisotropy", c.anisotropy, 1, 16);
    gfx_edge_fill = c.edgeFill != 0;
    gfx_seamless_sky = c.seamlessSky != 0;
    gfx_draw_distance = c.drawDistance <= 0 ? 1 : u32(c.drawDistance);
    // 0 is the window's own height; a framebuffer below 240 lines would lose
    // the game's rows, and the offered heights stop at 1080 (above it a
    // widescreen multisampled frame takes gigabytes and seconds to draw).
    // What the driver cannot hold is lowered again by the backend.
    gfx_internal_height = c.internalHeight == 0 ? 0 : inRange("internal_height", c.internalHeight, 240, 1080);
    gfx_aspect_mode = c.stretch ? 1 : c.widescreen ? 2 : 0;
}

FilteringMode filterOf(s32 v) {
    return v == FILTER_NONE ? FILTER_NONE : v == FILTER_THREE_POINT ? FILTER_THREE_POINT : FILTER_LINEAR;
}

void updateInterp(void) {
    const PortConfig& c = gPortConfig;
    VideoPlan p = Port_VideoPlan(gfx_sdl_refresh_rate(), c.vsync, c.maxFps, c.interpolation);
    if (c.vsync == 2 && p.cap != sLastLoggedCap) Port_Log("video: VRR, frames capped at %d fps", p.cap);
    sLastLoggedCap = c.vsync == 2 ? p.cap : -1;
    sCap = p.cap;
    if (p.interp != sInterp) {
        sInterp = p.interp;
        gfx_interp_set_mode(p.interp);
        static const char* const kModes[3] = {"off", "on", "on (extrapolating, no added lag)"};
        Port_Log("video: frames shown at up to %.0f Hz; interpolation %s", p.shownHz,
                 kModes[p.interp == 2 ? 2 : p.interp != 0 ? 1 : 0]);
    }
}

}  // namespace

VideoPlan Port_VideoPlan(float displayHz, int vsync, int maxFps, int interpolation) {
    VideoPlan p{};
    double r = displayHz;
    if (vsync == 2) {
        if (r > 0) {
            // Just under the display's rate, so a variable-refresh display
            // never waits a whole refresh for a frame.
            p.cap = int(r - r * r / 3600.0);
            if (maxFps > 0 && maxFps <= p.cap) p.cap = maxFps;
        } else {
            p.cap = maxFps;
        }
    } else {
        p.cap = maxFps;
    }
    if (vsync != 0 && r > 0) p.shownHz = p.cap > 0 && p.cap < r ? p.cap : r;
    else p.shownHz = p.cap > 0 ? p.cap : 1000.0;
    bool wanted = interpolation != 0 && (p.shownHz - 60.0 > 1.5 || 60.0 - p.shownHz > 1.5);
    p.interp = wanted ? interpolation : 0;
    return p;
}

int Port_VideoInterp(void) { return sInterp; }

void Port_VideoInit(void) {
    const PortConfig& c = gPortConfig;
    GfxRenderingAPI* rapi = &gfx_opengl_api;
    if (c.renderer == 1) {
        // The device is probed before the window exists: the window is made
        // for one renderer or the other and cannot change afterwards.
        char why[256];
        if (gpu_probe(why, sizeof why)) {
            rapi = &gfx_sdlgpu_api;
            gfx_sdl_use_gpu = true;
            Port_Log("video: the SDL_gpu renderer (Vulkan)");
        } else {
            Port_Log("video: no Vulkan for the SDL_gpu renderer (%s), OpenGL instead", why);
        }
    }
    GfxInitSettings set{};
    set.wapi = &gfx_sdl;
    set.rapi = rapi;
    set.window_settings.title = "Grindmoor";
    // 0 keeps the window's default size; SDL refuses sizes beyond 16384.
    set.window_settings.width = c.windowWidth == 0 ? 0 : inRange("window_width", c.windowWidth, 320, 16384);
    set.window_settings.height = c.windowHeight == 0 ? 0 : inRange("window_height", c.windowHeight, 240, 16384);
    set.window_settings.fullscreen = c.fullscreen != 0;
    set.window_settings.fullscreen_is_exclusive = c.fullscreenExclusive != 0;
    set.window_settings.allow_hidpi = true;
    setRendererGlobals(true);
    gfx_init(&set);
    gfx_set_vsync(c.vsync);
    gfx_set_texture_filter(filterOf(c.textureFilter));
    gfx_show_fps = c.showFps != 0;
    updateInterp();
}

void Port_VideoShutdown(void) { gfx_sdl_close(); }

void Port_VideoApplySettings(void) {
    const PortConfig& c = gPortConfig;
    u32 oldEdgeFill = gfx_edge_fill;
    setRendererGlobals(false);
    gfx_set_vsync(c.vsync);
    gfx_set_texture_filter(filterOf(c.textureFilter));
    gfx_show_fps = c.showFps != 0;
    // Cached textures were built under the old edge rule.
    if (gfx_edge_fill != oldEdgeFill) gfx_texture_cache_clear();
    gfx_sdl_set_window(c.fullscreen != 0, c.fullscreenExclusive != 0,
                       c.windowWidth == 0 ? 640 : int(inRange("window_width", c.windowWidth, 320, 16384)),
                       c.windowHeight == 0 ? 480 : int(inRange("window_height", c.windowHeight, 240, 16384)));
    sNextPresentNs = 0;
    updateInterp();
}

void Port_VideoRunTask(const OSTask* task) {
    u32 ucode = Port_Rd32(&task->ucode);
    // A host pointer the game stored lies in the program's image, not in N64
    // memory: it names no microcode the interpreter knows.
    if (ucode >= 0x10000000u && ucode <= 0x7FFFFFFFu)
        ucode = Port_HostToN64(reinterpret_cast<const void*>(uintptr_t(ucode)));
    u32 list = Port_Rd32(&task->data_ptr);
    gfx_run(reinterpret_cast<const void*>(uintptr_t(list)), ucode);
    gfx_end_frame();
}

void Port_VideoSwap(void) {
    if (sInterp == 0) gfx_present(sBlack.load(std::memory_order_relaxed) != 0);
}

void Port_VideoPresentInterp(void) {
    if (++sPasses % 256 == 0) updateInterp();
    if (sInterp == 0) return;
    u64 now = Port_NowNs();
    if (sCap > 0) {
        if (now < sNextPresentNs) return;
        u64 interval = 1000000000ull / u64(sCap);
        u64 next = sNextPresentNs + interval;
        // A loop that fell a whole interval behind starts afresh instead of
        // presenting a burst to catch up.
        sNextPresentNs = next <= now ? now + interval : next;
    }
    gfx_interp_present(sBlack.load(std::memory_order_relaxed) != 0);
    if (statsOn()) {
        sStats.interpNs += Port_NowNs() - now;
        if (++sStats.interpCount == 120) {
            Port_Log("video: an interpolated frame took %.2f ms to draw and show",
                     double(sStats.interpNs) / 120 / 1e6);
            sStats.interpNs = 0;
            sStats.interpCount = 0;
        }
    }
}

void Port_VideoSetBlack(int flag) { sBlack.store(flag, std::memory_order_relaxed); }

void Port_VideoToggleFullscreen(void) {
    bool on = gfx_sdl.get_fullscreen_state() == 0;
    gPortConfig.fullscreen = on;
    gfx_sdl.set_fullscreen(on);
    Port_ConfigSave();
    updateInterp();
}

u64 Port_FrameIntervalNs(u32 rateHz) {
    u64 rate = rateHz;
    s32 maxFps = gPortConfig.maxFps;
    // Without interpolation a lower cap slows the game itself.
    if (sInterp == 0 && maxFps > 0 && u64(maxFps) < rate) rate = u64(maxFps);
    return rate ? 1000000000ull / rate : 0;
}

void Port_NoteGameFrame(s32 fields) {
    if (!statsOn()) return;
    int b = fields < 0 ? 0 : fields > 3 ? 3 : fields;
    sStats.fields[b]++;
    if (++sStats.frames == 120) {
        Port_Log("video: last 120 game frames took 1 field: %u, 2: %u, 3 or more: %u (0: %u)", sStats.fields[1],
                 sStats.fields[2], sStats.fields[3], sStats.fields[0]);
        for (u32& f : sStats.fields) f = 0;
        sStats.frames = 0;
    }
}

void Port_VideoTestReset(void) {
    sInterp = 0;
    sCap = 0;
    sNextPresentNs = 0;
    sBlack = 0;
    sPasses = 0;
    sLastLoggedCap = -1;
    sStats = VideoStats{};
}
