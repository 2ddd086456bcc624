// The SDL GPU backend's framebuffers (textures sized with the multisample cap
// and its fallbacks), the plain and the N64-style resolves, the frame-rate
// counter and the screenshot.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/fast3d/gfx_backend_shared.h"
#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdlgpu_backend.h"
#include "port/src/log.h"

namespace {

// Each pointer is nulled after its release, so a second call does nothing and make() finds empty
// pointers when it builds the same slot again.
void releaseTextures(SgFramebuffer& f) {
    for (GpuTexture** t : {&f.color, &f.resolved, &f.depth})
        if (*t) gpu.release_texture(sg.dev, *t), *t = nullptr;
}

// Gives null on failure; each caller decides whether that is fatal or a reason to fall back.
GpuTexture* makeTexture(GpuTextureFormat format, u32 usage, u32 w, u32 h, u32 samples) {
    GpuTextureDesc d{format, usage, w, h, 1, samples};
    return gpu.create_texture(sg.dev, &d);
}

// What a framebuffer update makes with n samples.
struct MakeCtx {
    SgFramebuffer* f;
    u32 w, h;
    // The request going in: the multisampled colour texture should be readable by a shader, which
    // the coverage pass of sg_resolve_n64_aa needs.
    bool want_sampled;
    // The answer coming out, set by make() for the count it last tried.
    bool sampled;
};

bool supports(void*, bool depth, u32 n) {
    return gpu.supports_sample_count(sg.dev, depth ? sg.depth_format : GPU_FORMAT_R8G8B8A8_UNORM, n);
}

// The callback gfx_sdlgpu_msaa_choose gets for building the textures. It expects f's three
// pointers to be null. Above one sample a failure returns false with everything released again, so
// another count can be tried on the same slot. err must hold 256 bytes.
bool make(void* ctx, u32 n, char* err) {
    MakeCtx& m = *static_cast<MakeCtx*>(ctx);
    SgFramebuffer& f = *m.f;
    // One context can serve several tries, so a result from an earlier count must not survive.
    m.sampled = false;
    if (n <= 1) {
        f.color = makeTexture(GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER | GPU_TEXTUREUSAGE_COLOR_TARGET, m.w,
                              m.h, 1);
        f.depth = f.color ? makeTexture(sg.depth_format, GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, m.w, m.h, 1) : nullptr;
        // There is no smaller count than one to fall back to, so this ends the program.
        if (!f.color || !f.depth) Port_Fatal("SDL_gpu: no %ux%u framebuffer: %s", m.w, m.h, gpu.error());
        return true;
    }
    if (m.want_sampled && sg.msaa_sampled_ok) {
        f.color = makeTexture(GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER | GPU_TEXTUREUSAGE_COLOR_TARGET, m.w,
                              m.h, n);
        if (f.color) {
            m.sampled = true;
        } else {
            Port_Log("SDL_gpu: no sampled %ux MSAA target (%s): N64 AA falls back to the plain resolve", n,
                     gpu.error());
            // Clearing this also stops sg_update_framebuffer_parameters from asking for a sampled
            // target. Otherwise its unchanged test would see false against true on each call and
            // rebuild the framebuffer every time.
            sg.msaa_sampled_ok = false;
        }
    }
    // Reached with no colour texture either because none was to be sampled or because the sampled
    // one was refused. This one can only be drawn to, so reading it goes through f.resolved.
    if (!f.color) f.color = makeTexture(GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_COLOR_TARGET, m.w, m.h, n);
    if (f.color)
        f.resolved = makeTexture(GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER | GPU_TEXTUREUSAGE_COLOR_TARGET,
                                 m.w, m.h, 1);
    // Depth needs the same sample count as the colour texture it is attached with.
    if (f.resolved) f.depth = makeTexture(sg.depth_format, GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, m.w, m.h, n);
    if (f.color && f.resolved && f.depth) return true;
    // The message is copied before the releases, which are further backend calls.
    snprintf(err, 256, "%s", gpu.error());
    releaseTextures(f);
    return false;
}

// The samples a framebuffer would get now, before anything is made.
u32 samplesFor(int fb, u32 wanted) {
    // Framebuffer 0, the window's, stays single-sampled whatever is asked.
    if (fb == 0 || wanted < 2) return 1;
    // A cap of 0 means the device has not been asked yet; the answer is kept for later calls.
    if (sg.msaa.cap == 0) sg.msaa.cap = gfx_sdlgpu_msaa_cap(supports, nullptr);
    // Counts are powers of two and double as bits in the refused mask. Wanting 8 with a cap of 4
    // gives 4; if bit 4 is also set in refused, the result is 2.
    u32 n = wanted;
    while (n > 1 && (n > sg.msaa.cap || (sg.msaa.refused & n))) n /= 2;
    return n;
}

// Where a resolve lands: the present columns in the window, else the whole target.
void destSpan(int dst, const SgFramebuffer& d, u32* x, u32* w) {
    *x = 0, *w = d.width;
    if (dst == 0 && g_GfxPresentW > 0) *x = u32(g_GfxPresentX), *w = u32(g_GfxPresentW);
}

// Runs its setup once and remembers either outcome, so a device that cannot do it is not asked
// again at each resolve. What was made before a failure stays in sg.vi until sg_fb_release_all.
bool viInit(void) {
    SgVi& v = sg.vi;
    if (v.ready) return true;
    if (v.failed) return false;
    v.vs = gpu.create_shader(sg.dev, GPU_SHADERSTAGE_VERTEX, vi_vert_spv, vi_vert_spv_words);
    // The index is the pass number given to viPass: 0 coverage, 1 blend.
    v.fs[0] = gpu.create_shader(sg.dev, GPU_SHADERSTAGE_FRAGMENT, vi_coverage_frag_spv, vi_coverage_frag_spv_words);
    v.fs[1] = gpu.create_shader(sg.dev, GPU_SHADERSTAGE_FRAGMENT, vi_blend_frag_spv, vi_blend_frag_spv_words);
    for (int i = 0; i < 2; i++)
        if (v.vs && v.fs[i]) {
            GpuPipelineDesc d{};
            d.vs = v.vs;
            d.fs = v.fs[i];
            d.samples = 1;
            v.pipeline[i] = gpu.create_pipeline(sg.dev, &d);
        }
    // Clamping makes reads beyond the image's border return its edge texels instead of wrapping to
    // the far side.
    GpuSamplerDesc sd{false, false, 1, GPU_ADDRESS_CLAMP, GPU_ADDRESS_CLAMP};
    v.sampler = gpu.create_sampler(sg.dev, &sd);
    if (v.vs && v.fs[0] && v.fs[1] && v.pipeline[0] && v.pipeline[1] && v.sampler) {
        v.ready = true;
        Port_Log("N64 AA: VI resolve ready");
        return true;
    }
    Port_Log("N64 AA: the VI resolve failed to set up (%s) - plain MSAA resolve instead", gpu.error());
    v.failed = true;
    return false;
}

// Draws one pass over a target of sg.vi.w by sg.vi.h, so those must already match dst. No other
// render pass may be open.
void viPass(int i, GpuTexture* src, GpuTexture* dst, const void* block, u32 size) {
    GpuRenderPassDesc rd{};
    rd.color = dst;
    // The old contents are not kept, so a pixel the draw missed would be undefined.
    rd.color_load = GPU_LOADOP_DONT_CARE;
    GpuRenderPass* pass = gpu.begin_render_pass(sg_cmd(), &rd);
    gpu.push_uniforms(pass, block, size);
    gpu.bind_pipeline(pass, sg.vi.pipeline[i]);
    gpu.set_viewport(pass, 0.0f, 0.0f, float(sg.vi.w), float(sg.vi.h), 0.0f, 1.0f);
    gpu.set_scissor(pass, 0, 0, sg.vi.w, sg.vi.h);
    // Both texture slots get the same source.
    GpuTexture* t[2] = {src, src};
    GpuSampler* s[2] = {sg.vi.sampler, sg.vi.sampler};
    gpu.bind_samplers(pass, t, s);
    // No vertex buffer is bound: the vertex shader makes the three corners itself.
    gpu.draw(pass, 3);
    gpu.end_render_pass(pass);
}

}  // namespace

// Does nothing when a texture is missing or a side is zero, so callers need not test for that.
// With a load of GPU_LOADOP_LOAD the pixels of dst outside the rectangle are kept. Must be called
// outside a render pass.
void sg_blit(GpuTexture* src, u32 sw, u32 sh, GpuTexture* dst, u32 x, u32 y, u32 w, u32 h, GpuFilter filter,
             bool flip, GpuLoadOp load) {
    if (!src || !dst || !sw || !sh || !w || !h) return;
    GpuBlitInfo b{};
    b.src = {src, 0, 0, 0, sw, sh};
    b.dst = {dst, 0, x, y, w, h};
    b.load_op = load;
    b.clear_color[3] = 1.0f;
    b.flip_vertical = flip;
    b.filter = filter;
    gpu.blit(sg_cmd(), &b);
}

// The returned index is the handle. The slot has no textures until its first parameter update, and
// growing the vector can move the elements, so references to framebuffers must not be held across
// this call.
int sg_create_framebuffer(void) {
    sg.framebuffers.push_back(SgFramebuffer{});
    return int(sg.framebuffers.size() - 1);
}

// Rebuilds the textures only when size, sample count or sampled use changes. The expected count is
// worked out first, so an unchanged request costs no texture creation.
void sg_update_framebuffer_parameters(int fb, u32 width, u32 height, u32 msaa, bool) {
    if (fb < 0 || size_t(fb) >= sg.framebuffers.size()) return;
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    width = sg_fit_side(width);
    height = sg_fit_side(height);
    u32 n = samplesFor(fb, msaa);
    bool want_sampled = n > 1 && gfx_n64_aa && sg.msaa_sampled_ok;
    // A postponed present may still hold this framebuffer's texture in sg.direct.src, so it is
    // carried out before anything is released.
    sg_direct_commit();
    SgFramebuffer& f = sg.framebuffers[fb];
    if (f.color && f.width == width && f.height == height && f.msaa == n && (n > 1 ? f.msaa_sampled : false) == want_sampled)
        return;
    // Waiting draws are meant for the old textures and must be sent while those exist.
    if (fb == sg.current_fb) sg_flush_pass();
    releaseTextures(f);
    MakeCtx m{&f, width, height, want_sampled, false};
    // The count can come out lower than expected if creation fails, so the stored value is the one
    // returned here.
    n = gfx_sdlgpu_msaa_choose(&sg.msaa, fb, n, supports, make, &m);
    f.width = width, f.height = height, f.msaa = n, f.has_depth = true;
    f.msaa_sampled = n > 1 && m.sampled;
    // New textures have undefined contents, so the next pass has to start with a clear.
    if (fb == sg.current_fb) sg.pending_clear_color = sg.pending_clear_depth = true;
}

// Returns a texture that can be sampled. With several samples it resolves through a pass without
// draws: the colour is loaded and the resolve happens as the pass ends. With one sample the colour
// texture itself is returned and no work is recorded.
GpuTexture* sg_resolved_color(int fb) {
    SgFramebuffer& f = sg.framebuffers[fb];
    if (f.msaa <= 1) return f.color;
    GpuRenderPassDesc rd{};
    rd.color = f.color;
    rd.color_load = GPU_LOADOP_LOAD;
    rd.resolve = f.resolved;
    gpu.end_render_pass(gpu.begin_render_pass(sg_cmd(), &rd));
    return f.resolved;
}

void sg_resolve_msaa_color_buffer(int dst, int src) {
    if (dst < 0 || src < 0 || size_t(dst) >= sg.framebuffers.size() || size_t(src) >= sg.framebuffers.size()) return;
    sg_direct_commit();
    const SgFramebuffer& s = sg.framebuffers[src];
    const SgFramebuffer& d = sg.framebuffers[dst];
    if (!s.color || !d.color) return;
    // In the direct case the copy is only noted in sg.direct, for sg_direct_commit or the frame's
    // end to use, and framebuffer 0 is not written here.
    if (sg_direct_possible(dst, src)) {
        // No draw waits and the window's clear stays pending: nothing to flush.
        sg.direct.on = true;
        sg.direct.src = sg_resolved_color(src);
        sg.direct.sw = s.width, sg.direct.sh = s.height;
        // x1 is exclusive: a present at column 80 with width 480 gives 80 to 560.
        if (g_GfxPresentW > 0) sg.direct.x0 = g_GfxPresentX, sg.direct.x1 = g_GfxPresentX + g_GfxPresentW;
        else sg.direct.x0 = 0, sg.direct.x1 = int(d.width);
        // -1 means no counter; sg_draw_counter stores a value here while the present is postponed.
        sg.direct.counter = -1;
        sg.pending_clear_color = sg.pending_clear_depth = false;
        return;
    }
    // Waiting draws may belong to the source and must be in it before it is resolved; the blit
    // also needs the open pass ended.
    sg_flush_pass();
    u32 x, w;
    destSpan(dst, d, &x, &w);
    sg_blit(sg_resolved_color(src), s.width, s.height, d.color, x, 0, w, d.height, GPU_FILTER_NEAREST, false,
            GPU_LOADOP_LOAD);
}

// Makes the image in two passes, multisampled colour to tex[0] and tex[0] to tex[1], then copies
// tex[1] to the destination. Without a sampled multisample source or a working setup it hands over
// to the plain resolve.
void sg_resolve_n64_aa(int dst, int src) {
    if (src <= 0 || dst < 0 || size_t(dst) >= sg.framebuffers.size() || size_t(src) >= sg.framebuffers.size()) return;
    sg_direct_commit();
    const SgFramebuffer& s = sg.framebuffers[src];
    if (s.msaa <= 1 || !s.msaa_sampled || !viInit()) {
        sg_resolve_msaa_color_buffer(dst, src);
        return;
    }
    sg_flush_pass();
    SgVi& v = sg.vi;
    // The two intermediate textures follow the source's size and are remade when it changes.
    // viPass takes its viewport from v.w and v.h, so they are set before the first pass.
    if (v.w != s.width || v.h != s.height) {
        for (GpuTexture*& t : v.tex) {
            if (t) gpu.release_texture(sg.dev, t);
            t = makeTexture(GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER | GPU_TEXTUREUSAGE_COLOR_TARGET,
                            s.width, s.height, 1);
            if (!t) Port_Fatal("SDL_gpu: no %ux%u framebuffer: %s", s.width, s.height, gpu.error());
        }
        v.w = s.width, v.h = s.height;
    }
    s32 coverage[4] = {s32(s.msaa), 0, 0, 0};
    viPass(0, s.color, v.tex[0], coverage, sizeof coverage);
    // Two groups of four 4-byte values, the 16-byte alignment shader uniform blocks use; unused
    // places stay zero.
    struct {
        s32 size[4];
        float strength[4];
    } blend = {{s32(s.width), s32(s.height), 0, 0}, {gfx_vi_switches().strength, 0, 0, 0}};
    static_assert(sizeof blend == 32, "the blend pass's uniform block");
    viPass(1, v.tex[0], v.tex[1], &blend, sizeof blend);
    const SgFramebuffer& d = sg.framebuffers[dst];
    u32 x, w;
    destSpan(dst, d, &x, &w);
    sg_blit(v.tex[1], s.width, s.height, d.color, x, 0, w, d.height,
            gfx_vi_switches().soft ? GPU_FILTER_LINEAR : GPU_FILTER_NEAREST, false, GPU_LOADOP_LOAD);
}

// Draws the digits into a small texture that is kept between calls and remade only when the number
// of digits changes. The value 60 has two digits, so the image is 4 * 2 + 1 = 9 wide; the height
// of 7 is five glyph rows and a border row on both sides.
GpuTexture* sg_counter_image(int value, u32* w_out) {
    char digits[16];
    int n = gfx_counter_digits(value, digits);
    u32 w = u32(4 * n + 1);
    if (!sg.counter_tex || sg.counter_w != w) {
        if (sg.counter_tex) gpu.release_texture(sg.dev, sg.counter_tex);
        GpuTextureDesc d{GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_SAMPLER, w, 7, 1, 1};
        sg.counter_tex = gpu.create_texture(sg.dev, &d);
        if (!sg.counter_tex) Port_Fatal("SDL_gpu: no %ux%u texture: %s", w, 7u, gpu.error());
        sg.counter_w = w;
    }
    std::vector<u8> px(size_t(w) * 7 * 4);
    // Zeroed colour with full alpha gives an opaque black background.
    for (size_t i = 0; i < px.size(); i += 4) px[i + 3] = 255;
    // Digit k starts at column 1 + 4k and is three wide. For two digits that is columns 1 to 3 and
    // 5 to 7, leaving 0, 4 and 8 black.
    for (int k = 0; k < n; k++) {
        for (int row = 0; row < 5; row++)
            for (int col = 0; col < 3; col++) {
                if (!gfx_counter_lit(digits[k], row, col)) continue;
                // Rows are stored bottom first: the glyph's top row is the sixth stored row.
                u8* p = &px[(size_t(5 - row) * w + 1 + 4 * k + col) * 4];
                p[0] = 255, p[1] = 255, p[2] = 51;
            }
    }
    sg.tex_uploads.push_back({sg.counter_tex, sg_stage(px.data(), px.size()), w, 7, false});
    // Run at once, because the caller's blit reads the texture next.
    sg_run_uploads();
    *w_out = w;
    return sg.counter_tex;
}

void sg_draw_counter_now(int value) {
    SgFramebuffer& f = sg.framebuffers[0];
    if (!f.color) return;
    sg_flush_pass();
    u32 w = 0;
    GpuTexture* t = sg_counter_image(value, &w);
    // Whole-number scaling keeps the pixels square: a height of 1080 gives 4, so a 9 by 7 image
    // covers 36 by 28 pixels at x 8, y 1044. Below 480 the scale is 1.
    u32 h = f.height, s = h >= 480 ? h / 240 : 1;
    // Two scaled pixels of margin plus the image must fit, else no counter is drawn.
    if (2 * s + w * s > f.width || 9 * s > h) return;
    sg_blit(t, w, 7, f.color, 2 * s, h - 9 * s, w * s, 7 * s, GPU_FILTER_NEAREST, false, GPU_LOADOP_LOAD);
}

void sg_draw_counter(int value) {
    // The window image is not in framebuffer 0 yet, so the value is left with the postponed
    // present.
    if (sg.direct.on) {
        sg.direct.counter = value;
        return;
    }
    sg_draw_counter_now(value);
}

void sg_screenshot(const char* path) {
    // A postponed present has to reach framebuffer 0 first, or the picture would lack it.
    sg_direct_commit();
    SgFramebuffer& f = sg.framebuffers[0];
    if (!f.color || !f.width || !f.height) return;
    u32 w = f.width, h = f.height;
    GpuTransferBuffer* tb = gpu.create_transfer_buffer(sg.dev, w * h * 4, true);
    if (!tb) return;
    sg_flush_pass();
    gpu.download_from_texture(sg_cmd(), f.color, 0, 0, w, h, tb, 0);
    // The copy must have finished before the buffer is mapped and read.
    gpu.submit(sg.cmd, true);
    // A submitted command buffer takes no more commands, so the pointer is dropped.
    sg.cmd = nullptr;
    const u8* p = static_cast<const u8*>(gpu.map_transfer_buffer(sg.dev, tb, false));
    if (p) gfx_write_screenshot(path, p, w, h, "SDL_gpu: ");
    gpu.unmap_transfer_buffer(sg.dev, tb);
    gpu.release_transfer_buffer(sg.dev, tb);
}

// The null tests matter: viInit may have failed partway, and the intermediate and counter textures
// exist only once used.
void sg_fb_release_all(void) {
    for (SgFramebuffer& f : sg.framebuffers) releaseTextures(f);
    SgVi& v = sg.vi;
    for (GpuTexture* t : v.tex)
        if (t) gpu.release_texture(sg.dev, t);
    for (GpuPipeline* p : v.pipeline)
        if (p) gpu.release_pipeline(sg.dev, p);
    for (GpuShader* s : {v.vs, v.fs[0], v.fs[1]})
        if (s) gpu.release_shader(sg.dev, s);
    if (v.sampler) gpu.release_sampler(sg.dev, v.sampler);
    if (sg.counter_tex) gpu.release_texture(sg.dev, sg.counter_tex);
}

// The initialisers are positional, so their order must follow the members of GfxRenderingAPI.
GfxRenderingAPI gfx_sdlgpu_api = {
    sg_unload_shader,
    sg_load_shader,
    sg_create_and_load_new_shader,
    sg_lookup_shader,
    sg_new_texture,
    sg_select_texture,
    sg_upload_texture,
    sg_set_sampler_parameters,
    sg_set_depth_mode,
    sg_set_viewport,
    sg_set_scissor,
    sg_set_use_alpha,
    sg_draw_triangles,
    gfx_sdlgpu_init,
    gfx_sdlgpu_start_frame,
    gfx_sdlgpu_end_frame,
    sg_create_framebuffer,
    sg_update_framebuffer_parameters,
    sg_start_draw_to_framebuffer,
    sg_clear_framebuffer,
    sg_resolve_msaa_color_buffer,
    sg_delete_texture,
    sg_set_texture_filter,
    sg_resolve_n64_aa,
    sg_upload_vertices,
    sg_draw_uploaded,
    sg_draw_counter,
    sg_screenshot,
};
