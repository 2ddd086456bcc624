// The SDL GPU backend's start-up decisions: whether combiners get their own
// specialised shader (the combiner SPIR-V must carry every constant), and the
// present mode for a swap interval.
#include "port/fast3d/gfx_sdlgpu.h"

#include <unordered_map>

#include "port/src/log.h"

namespace {
enum : u32 { kOpSpecConstant = 50, kOpDecorate = 71, kDecorationSpecId = 1 };
}

int gfx_sdlgpu_scan_spec_constants(const u32* words, size_t count, u32 spec_word[GFX_SDLGPU_SPEC_CONSTANTS]) {
    std::unordered_map<u32, u32> constant_of;  // result id -> constant id
    bool found[GFX_SDLGPU_SPEC_CONSTANTS] = {};
    int n = 0;
    // Instructions start after the five-word header; each begins with its
    // word count (high half) and opcode (low half).
    for (size_t i = 5; i < count;) {
        u32 op = words[i] & 0xFFFFu, len = words[i] >> 16;
        if (len == 0 || i + len > count) break;
        if (op == kOpDecorate && len == 4 && words[i + 2] == kDecorationSpecId) {
            constant_of[words[i + 1]] = words[i + 3];
        } else if (op == kOpSpecConstant && len == 4) {
            auto it = constant_of.find(words[i + 2]);
            if (it != constant_of.end() && it->second < GFX_SDLGPU_SPEC_CONSTANTS) {
                spec_word[it->second] = u32(i + 3);
                if (!found[it->second]) n++;
                found[it->second] = true;
            }
        }
        i += len;
    }
    return n;
}

GfxSdlgpuPresent gfx_sdlgpu_present_for(int interval, bool has_immediate, bool has_mailbox) {
    // Variable refresh shows each frame as soon as it is done: one in flight.
    if (interval == 2) return {GPU_PRESENTMODE_VSYNC, 1};
    if (interval == 0)
        return {has_immediate ? GPU_PRESENTMODE_IMMEDIATE : has_mailbox ? GPU_PRESENTMODE_MAILBOX : GPU_PRESENTMODE_VSYNC, 2};
    return {GPU_PRESENTMODE_VSYNC, 2};
}

u32 gfx_sdlgpu_msaa_cap(GfxSdlgpuSupports supports, void* ctx) {
    u32 cap = 1;
    for (u32 n : {2u, 4u, 8u})
        if (supports(ctx, false, n) && supports(ctx, true, n)) cap = n;
    Port_Log("SDL_gpu: up to %ux MSAA", cap);
    return cap;
}

u32 gfx_sdlgpu_msaa_choose(GfxSdlgpuMsaa* m, int fb, u32 wanted, GfxSdlgpuSupports supports, GfxSdlgpuMake make,
                           void* ctx) {
    if (m->cap == 0) m->cap = gfx_sdlgpu_msaa_cap(supports, ctx);
    u32 n = fb == 0 || wanted < 2 ? 1 : wanted;
    while (n > 1 && (n > m->cap || (m->refused & n))) n /= 2;
    char err[256];
    while (n > 1) {
        err[0] = 0;
        if (make(ctx, n, err)) return n;
        Port_Log("SDL_gpu: %ux MSAA framebuffer refused (%s), trying %ux", n, err, n / 2);
        m->refused |= n;
        n /= 2;
        while (n > 1 && (m->refused & n)) n /= 2;
    }
    if (!make(ctx, 1, err)) return 0;
    return 1;
}

u32 gfx_sdlgpu_fit_side(u32 side, u32 max_side, bool* warned) {
    if (side <= max_side) return side;
    if (!*warned)
        Port_Log("SDL_gpu: warning: a %u-pixel texture side is beyond the device's %u; cut to it", side, max_side);
    *warned = true;
    return max_side;
}
