// The SDL GPU backend: start-up, the frame's one command buffer, the swap
// with its present modes, and the direct presentation that copies the game
// frame straight onto the swapchain image instead of through the window
// framebuffer.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdl.h"
#include "port/fast3d/gfx_sdlgpu_backend.h"
#include "port/src/log.h"

// Brings the renderer up, hands out the command buffer for the current frame and puts the finished
// image on the window. GPU work goes through the table gpu and the shared state sg.
// gfx_sdlgpu_init must run first; after that, work is recorded into sg.cmd until gfx_sdlgpu_swap
// flushes the waiting draws, blits to the swapchain image and submits. A held-back presentation in
// sg.direct ends in one of two ways: the swap blits it straight to the screen, or sg_direct_commit
// writes it into framebuffer 0 because something is about to draw or clear. The initialisers below
// are positional, so they must keep the member order of GpuApi.
const GpuApi kGpuLayer = {
    gpu_create_device,
    gpu_destroy_device,
    gpu_error,
    gpu_max_texture_side,
    gpu_max_anisotropy,
    gpu_supports_format,
    gpu_supports_sample_count,
    gpu_create_texture,
    gpu_release_texture,
    gpu_create_transfer_buffer,
    gpu_release_transfer_buffer,
    gpu_map_transfer_buffer,
    gpu_unmap_transfer_buffer,
    gpu_acquire_command_buffer,
    gpu_upload_to_texture,
    gpu_download_from_texture,
    gpu_generate_mipmaps,
    gpu_blit,
    gpu_submit,
    gpu_wait_idle,
    gpu_create_shader,
    gpu_release_shader,
    gpu_create_buffer,
    gpu_release_buffer,
    gpu_upload_to_buffer,
    gpu_create_sampler,
    gpu_release_sampler,
    gpu_create_pipeline,
    gpu_release_pipeline,
    gpu_begin_render_pass,
    gpu_bind_pipeline,
    gpu_set_viewport,
    gpu_set_scissor,
    gpu_push_uniforms,
    gpu_bind_samplers,
    gpu_bind_vertex_buffer,
    gpu_draw,
    gpu_end_render_pass,
    gpu_claim_window,
    gpu_release_window,
    gpu_window_supports_present_mode,
    gpu_set_swapchain_parameters,
    gpu_acquire_swapchain_texture,
    gpu_swapchain_format_name,
};
GpuApi gpu = kGpuLayer;
SDL_Window* (*gfx_sdlgpu_window_source)(void) = gfx_sdl_window;
SgState sg;

// The swap and the reset submit this buffer and null sg.cmd, so a pointer from here must not be
// kept across either.
GpuCommandBuffer* sg_cmd(void) {
    if (!sg.cmd) {
        sg.cmd = gpu.acquire_command_buffer(sg.dev);
        if (!sg.cmd) Port_Fatal("SDL_gpu: no command buffer: %s", gpu.error());
    }
    return sg.cmd;
}

// Also works with no device, when it only renews the state.
void gfx_sdlgpu_reset(void) {
    if (sg.dev) {
        // Work recorded and never shown is dropped with the device; submit it
        // so that nothing is left half-recorded.
        if (sg.cmd) gpu.submit(sg.cmd, true);
        sg.cmd = nullptr;
        // The GPU must be done with every object before the releases below; the device goes last
        // because each release needs it.
        gpu.wait_idle(sg.dev);
        sg_fb_release_all();
        sg_draw_release_all();
        if (sg.combiner_vs) gpu.release_shader(sg.dev, sg.combiner_vs);
        if (sg.combiner_fs) gpu.release_shader(sg.dev, sg.combiner_fs);
        if (sg.dummy_texture) gpu.release_texture(sg.dev, sg.dummy_texture);
        if (sg.wnd) gpu.release_window(sg.dev);
        gpu.destroy_device(sg.dev);
    }
    // Rebuilding in place frees the containers and restores the member defaults; the parentheses
    // also zero every member that has none.
    sg.~SgState();
    new (&sg) SgState();
}

GpuDevice* gfx_sdlgpu_device(void) { return sg.dev; }
bool gfx_sdlgpu_uber_only(void) { return sg.uber_only; }
u32 gfx_sdlgpu_frames_in_flight(void) { return sg.in_flight; }

void gfx_sdlgpu_init(void) {
    // A second start (the tests start the renderer many times) begins afresh.
    gfx_sdlgpu_reset();
    // Slope first, then constant: "-2" changes only the slope bias, "-2,-4" sets both, and
    // unreadable text leaves -4 and -8.
    if (const char* s = getenv("GMOR_DEC_ZBIAS")) {
        float f, u;
        int n = sscanf(s, "%f,%f", &f, &u);
        if (n >= 1) sg.dec_bias_f = f;
        if (n >= 2) sg.dec_bias_u = u;
    }
    sg.dev = gpu.create_device(getenv("GMOR_DEBUG_GPU") != nullptr);
    if (!sg.dev)
        Port_Fatal("Could not start SDL_gpu (Vulkan).\nReported SDL error: %s\nSet renderer = opengl in gmor.ini to "
                   "use OpenGL.",
                   gpu.error());
    sg.wnd = gfx_sdlgpu_window_source();
    if (!sg.wnd || !gpu.claim_window(sg.dev, sg.wnd))
        Port_Fatal("SDL_gpu could not use the window: %s", sg.wnd ? gpu.error() : "no window");
    Port_Log("SDL_gpu: driver %s", "vulkan");

    // The first supported format wins, 24-bit ones before float; 32-bit float also stays when the
    // device reports none of the three.
    sg.depth_format = GPU_FORMAT_D32_FLOAT;
    for (GpuTextureFormat f : {GPU_FORMAT_D24_UNORM, GPU_FORMAT_D24_UNORM_S8_UINT, GPU_FORMAT_D32_FLOAT})
        if (gpu.supports_format(sg.dev, f, GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET)) {
            sg.depth_format = f;
            break;
        }
    Port_Log("SDL_gpu: depth buffer %s", sg.depth_format == GPU_FORMAT_D32_FLOAT ? "32-bit float" : "24-bit");

    sg.combiner_vs = gpu.create_shader(sg.dev, GPU_SHADERSTAGE_VERTEX, combiner_vert_spv, combiner_vert_spv_words);
    // Tried only after the vertex shader succeeded, so that the error text below belongs to the
    // first failure.
    sg.combiner_fs = sg.combiner_vs ? gpu.create_shader(sg.dev, GPU_SHADERSTAGE_FRAGMENT, combiner_frag_spv,
                                                        combiner_frag_spv_words)
                                    : nullptr;
    if (!sg.combiner_vs || !sg.combiner_fs) Port_Fatal("SDL_gpu: the combiner shader failed: %s", gpu.error());

    const char* uber = getenv("GMOR_UBERSHADER");
    sg.uber_only = uber && uber[0] == '1';
    // specialisedShader writes through these word positions, so unless the scan finds the full
    // count the backend falls back to the single shader.
    if (!sg.uber_only &&
        gfx_sdlgpu_scan_spec_constants(combiner_frag_spv, combiner_frag_spv_words, sg.spec_word) !=
            GFX_SDLGPU_SPEC_CONSTANTS) {
        Port_Log("SDL_gpu: no specialisation constants in the combiner shader");
        sg.uber_only = true;
    }
    Port_Log("SDL_gpu: %s", sg.uber_only ? "one shader for every combiner" : "a shader for each combiner");

    GpuTextureDesc td{GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER, 1, 1, 1, 1};
    sg.dummy_texture = gpu.create_texture(sg.dev, &td);
    if (!sg.dummy_texture) Port_Fatal("SDL_gpu: no %ux%u texture: %s", 1u, 1u, gpu.error());
    const u8 white[4] = {255, 255, 255, 255};
    // sg_stage copies the bytes, so the local array may go; they reach the texture with the next
    // sg_run_uploads.
    sg.tex_uploads.push_back({sg.dummy_texture, sg_stage(white, 4), 1, 1, false});
    GpuSamplerDesc sd{false, false, 1, GPU_ADDRESS_REPEAT, GPU_ADDRESS_REPEAT};
    sg.dummy_sampler = gpu.create_sampler(sg.dev, &sd);
    if (!sg.dummy_sampler) Port_Fatal("SDL_gpu: sampler failed: %s", gpu.error());
    // Being in the map, it is released by sg_draw_release_all, which is why the reset does not
    // release it itself.
    sg.samplers[4] = sg.dummy_sampler;  // the key of (nearest, no mipmaps, anisotropy 1, repeat)

    sg.framebuffers.assign(1, SgFramebuffer{});
    sg.current_fb = 0;
    sg.textures.assign(1, SgTexture{});
    // Zero would be a counter value to draw; -1 means none.
    sg.direct.counter = -1;
    gfx_sdlgpu_set_swap_interval(1);
}

void gfx_sdlgpu_start_frame(void) { sg.frame_count++; }

void gfx_sdlgpu_end_frame(void) { sg_flush_pass(); }

bool gfx_sdlgpu_set_swap_interval(int interval) {
    if (!sg.dev) return false;
    GfxSdlgpuPresent p =
        gfx_sdlgpu_present_for(interval, gpu.window_supports_present_mode(sg.dev, GPU_PRESENTMODE_IMMEDIATE),
                               gpu.window_supports_present_mode(sg.dev, GPU_PRESENTMODE_MAILBOX));
    if (!gpu.set_swapchain_parameters(sg.dev, p.mode, p.in_flight)) return false;
    // Updated only once the layer has accepted the parameters, so the reported count is the one in
    // force.
    sg.in_flight = p.in_flight;
    return true;
}

// ---------------------------------------------------------------------------
// Direct presentation.

bool sg_direct_possible(int dst, int src) {
    if (sg.no_direct < 0) sg.no_direct = getenv("GMOR_NO_DIRECT") != nullptr;
    // Holding back is right only while the window image would contain nothing but its clear and
    // the game frame.
    return dst == 0 && src != 0 && sg.current_fb == 0 && sg.pass_draws.empty() && sg.pending_clear_color &&
           !sg.no_direct;
}

void sg_direct_commit(void) {
    if (!sg.direct.on) return;
    // Cleared first, so a commit reached from the calls below returns at once.
    sg.direct.on = false;
    SgFramebuffer& w = sg.framebuffers[0];
    if (w.color && sg.direct.x1 > sg.direct.x0)
        sg_blit(sg.direct.src, sg.direct.sw, sg.direct.sh, w.color, u32(sg.direct.x0), 0,
                u32(sg.direct.x1 - sg.direct.x0), w.height, GPU_FILTER_NEAREST, false, GPU_LOADOP_CLEAR);
    if (sg.current_fb == 0) sg.pending_clear_depth = true;
    // Drawn after the blit, or the game frame would cover it.
    if (sg.direct.counter >= 0) {
        int v = sg.direct.counter;
        sg.direct.counter = -1;
        sg_draw_counter_now(v);
    }
}

void gfx_sdlgpu_swap(void) {
    if (!sg.dev) return;
    sg_flush_pass();
    GpuCommandBuffer* cmd = sg_cmd();
    u32 dw = 0, dh = 0;
    // Having no image is not fatal: the presentation is skipped, but the recorded work is still
    // submitted.
    GpuTexture* image = gpu.acquire_swapchain_texture(cmd, &dw, &dh);
    if (!image && gpu.error()[0]) Port_Log("SDL_gpu: no swapchain image: %s", gpu.error());
    const SgFramebuffer& w = sg.framebuffers[0];
    if (image && dw && dh && w.color && w.width && w.height) {
        u64 W0 = w.width, H0 = w.height;
        if (sg.direct.on) {
            // Scales the columns to the swapchain: with W0 = 640, dw = 1280 and columns 80 to 560,
            // the frame covers 160 to 1120. The bars at the sides then need a clear; with full
            // cover the old contents do not matter.
            u32 x0 = u32(u64(sg.direct.x0) * dw / W0), x1 = u32(u64(sg.direct.x1) * dw / W0);
            bool uncovered = x0 > 0 || x1 < dw;
            if (x1 > x0)
                sg_blit(sg.direct.src, sg.direct.sw, sg.direct.sh, image, x0, 0, x1 - x0, dh, GPU_FILTER_NEAREST,
                        true, uncovered ? GPU_LOADOP_CLEAR : GPU_LOADOP_DONT_CARE);
            if (sg.direct.counter >= 0) {
                u32 tw = 0;
                GpuTexture* c = sg_counter_image(sg.direct.counter, &tw);
                // The counter grows with the window framebuffer: scale 1 below 480 lines, 2 at
                // 480, 4 at 1080. It is left out if it would not fit the image.
                u64 s = H0 >= 480 ? H0 / 240 : 1;
                u32 cx = u32(2 * s * dw / W0), cy = u32(2 * s * dh / H0);
                u32 cw = u32(tw * s * dw / W0), ch = u32(7 * s * dh / H0);
                if (c && cw && ch && cx + cw <= dw && cy + ch <= dh)
                    sg_blit(c, tw, 7, image, cx, cy, cw, ch, GPU_FILTER_NEAREST, true, GPU_LOADOP_LOAD);
            }
        } else {
            // Flipped, because framebuffers keep their bottom row first.
            sg_blit(w.color, w.width, w.height, image, 0, 0, dw, dh, GPU_FILTER_NEAREST, true, GPU_LOADOP_DONT_CARE);
        }
    }
    // Dropped even when no image came, so that an old frame cannot show up in a later swap.
    sg.direct.on = false;
    sg.direct.counter = -1;
    gpu.submit(cmd, false);
    sg.cmd = nullptr;
}
