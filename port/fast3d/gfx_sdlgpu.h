// The SDL GPU backend: the window's side, and the pieces of its start-up
// that decide how combiners are drawn and how frames are presented.
#pragma once
#include <cstddef>

#include "port/fast3d/gpu.h"
#include "types.h"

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

struct GfxSdlgpuPresent {
    GpuPresentMode mode;
    u32 in_flight;
};
// The present mode and frames in flight for a swap interval (0 off, 1 and -1
// vertical sync, 2 variable refresh), given what the window supports.
GfxSdlgpuPresent gfx_sdlgpu_present_for(int interval, bool has_immediate, bool has_mailbox);
