// The SDL GPU backend: the window's side, and the pieces of its start-up
// that decide how combiners are drawn and how frames are presented.
#pragma once
#include <cstddef>

#include "port/fast3d/gpu.h"
#include "types.h"

#include "port/fast3d/gfx_api.h"

// The rendering backend on the GPU layer (Vulkan), beside gfx_opengl_api.
extern GfxRenderingAPI gfx_sdlgpu_api;
// Releases every object of the backend and the device (a test checks that
// the device then holds nothing); the next init starts afresh.
void gfx_sdlgpu_reset(void);
// The backend's device (null before init), for tests.
GpuDevice* gfx_sdlgpu_device(void);
// Whether every combiner runs on the one shader with uniforms.
bool gfx_sdlgpu_uber_only(void);
// Where init finds its window: the SDL window module's, unless a test that
// also runs OpenGL in the same process gives the backend a window of its own.
extern SDL_Window* (*gfx_sdlgpu_window_source)(void);
// Frames the swapchain may have in flight, as last accepted.
u32 gfx_sdlgpu_frames_in_flight(void);

// Shows the finished frame through the GPU swapchain.
void gfx_sdlgpu_swap(void);
// Applies a swap interval to the swapchain; true when applied.
bool gfx_sdlgpu_set_swap_interval(int interval);

// The combiner shaders as SPIR-V words, compiled by the build.
extern const u32 combiner_vert_spv[];
extern const size_t combiner_vert_spv_words;
extern const u32 combiner_frag_spv[];
extern const size_t combiner_frag_spv_words;

// Specialisation constants 0 to 22 of the combiner's fragment shader.
enum { GFX_SDLGPU_SPEC_CONSTANTS = 23 };

// Walks the SPIR-V words (the first count only) and stores, for each
// specialisation constant id 0 to 22, the index of the word holding its
// default value. Answers how many of the 23 were found; entries not found are
// left as they were.
int gfx_sdlgpu_scan_spec_constants(const u32* words, size_t count, u32 spec_word[GFX_SDLGPU_SPEC_CONSTANTS]);

// The multisample cap and the sample counts the device refused. Support is
// answered per count, so a refused count never lowers the cap: one refused 2x
// request must not make 4x unreachable.
struct GfxSdlgpuMsaa {
    u32 cap;      // 0 until found
    u32 refused;  // bit n: n samples refused by the device
};
// Support of a sample count for colour (R8G8B8A8) or the depth format.
typedef bool (*GfxSdlgpuSupports)(void* ctx, bool depth, u32 samples);
// Makes the framebuffer's textures with that many samples; false with the
// reason in err (size 256).
typedef bool (*GfxSdlgpuMake)(void* ctx, u32 samples, char* err);

// The largest of 2, 4 and 8 samples (each asked on its own) that colour and
// depth both support; 1 when none. Logs "SDL_gpu: up to %ux MSAA".
u32 gfx_sdlgpu_msaa_cap(GfxSdlgpuSupports supports, void* ctx);
// The samples a framebuffer gets: entry 0 and requests below 2 are single-
// sampled; others are halved to the cap (finding it on first use) and past
// counts refused before. A count the device refuses now is warned about
// once, remembered, and the next half tried; 1 is always made.
u32 gfx_sdlgpu_msaa_choose(GfxSdlgpuMsaa* m, int fb, u32 wanted, GfxSdlgpuSupports supports, GfxSdlgpuMake make,
                           void* ctx);

// A texture or framebuffer side cut to the device's largest, with one warning
// per run (warned starts false): a narrow tile over a large load decodes
// taller than some devices allow, and a clipped texture beats a stop.
u32 gfx_sdlgpu_fit_side(u32 side, u32 max_side, bool* warned);

struct GfxSdlgpuPresent {
    GpuPresentMode mode;
    u32 in_flight;
};
// The present mode and frames in flight for a swap interval (0 off, 1 and -1
// vertical sync, 2 variable refresh), given what the window supports.
GfxSdlgpuPresent gfx_sdlgpu_present_for(int interval, bool has_immediate, bool has_mailbox);
