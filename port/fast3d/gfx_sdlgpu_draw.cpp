// The SDL GPU backend's draws: the state setters only record, each draw
// becomes a record with its pipeline key, uniform block, textures, viewport
// and scissor, and the draws of one framebuffer are replayed in one render
// pass, after one copy pass that carries the frame's texels and vertices.
#include <algorithm>
#include <cstring>

#include "port/fast3d/gfx_pc.h"
#include "port/fast3d/gfx_sdlgpu_backend.h"
#include "port/src/log.h"

namespace {

// Collects draws on the CPU and replays them later in one render pass. recordDraw freezes the
// current state into an SgDraw, while vertices, uniform blocks and texels gather in vectors in sg.
// sg_flush_pass has sg_run_uploads copy the bytes to the GPU before it opens the pass, then
// replays the draws and empties the lists. Waiting draws belong to sg.current_fb, so a framebuffer
// switch, or a clear after draws, flushes first. Pipelines and samplers are made on first use and
// cached by integer keys. Replaced textures are released only after a pass, since waiting draws
// and uploads may still point at them.
constexpr u32 kMinBuffer = 1u << 20;

// Doubles from 1 MiB until the need fits, so 3,000,000 bytes give 4,194,304; the slack keeps
// slowly growing frames from making a new buffer each time.
u32 powerOfTwoFor(size_t need) {
    u64 n = kMinBuffer;
    while (n < need) n *= 2;
    return u32(n);
}

GpuProgram* prg(ShaderProgram* p) { return reinterpret_cast<GpuProgram*>(p); }

// Bytes per vertex. Layout 85 (texture 0, fog, two inputs with alpha) gives 16 + 8 + 16 + 2 * 16 =
// 72. It must agree with the attribute offsets that pipelineFor lays out.
u32 strideOf(u32 layout) {
    u32 inputs = (layout >> 3) & 7;
    return 16 + (layout & 1 ? 8 : 0) + (layout & 2 ? 8 : 0) + (layout & 4 ? 16 : 0) +
           inputs * (layout & 64 ? 16 : 12);
}

GpuSampler* getSampler(bool linear, bool mips, u32 aniso, u32 cms, u32 cmt) {
    // Each property has its own bits: linear, mipmapped, anisotropy 8, cms 2 and cmt 0 give 1 + 2
    // + 32 + 512 = 547. Anisotropy must stay below 64 or it would run into the cms bits.
    u32 key = u32(linear) + 2 * u32(mips) + 4 * aniso + 256 * (cms & 3) + 4096 * (cmt & 3);
    auto it = sg.samplers.find(key);
    if (it != sg.samplers.end()) return it->second;
    auto mode = [](u32 bits) {
        switch (bits & 3) {
        case 0: return GPU_ADDRESS_REPEAT;
        case 1: return GPU_ADDRESS_MIRRORED_REPEAT;
        // Mode 3, mirrored and clamped, also clamps here; the shader does its mirroring from
        // SgTexture::mirror_clamp.
        default: return GPU_ADDRESS_CLAMP;
        }
    };
    GpuSamplerDesc d{linear, mips, aniso > 1 ? aniso : 1, mode(cms), mode(cmt)};
    GpuSampler* s = gpu.create_sampler(sg.dev, &d);
    if (!s) Port_Fatal("SDL_gpu: sampler failed: %s", gpu.error());
    sg.samplers[key] = s;
    return s;
}

// A deleted id still passes, with an empty entry, so callers that need an image also check tex.
bool validId(u32 id) { return id != 0 && id < sg.textures.size(); }

// The anisotropy a mipmapped linear sampler gets: the setting, capped by the
// device as OpenGL caps it by the driver. A device without anisotropic
// filtering is said once, and its textures keep the mipmapped filter.
u32 anisotropy(void) {
    if (gfx_anisotropy <= 1) return 1;
    float max = gpu.max_anisotropy(sg.dev);
    if (max <= 1.0f) {
        if (!sg.anisotropy_warned)
            Port_Log("SDL_gpu: the device has no anisotropic filtering; anisotropy = %u is not applied",
                     gfx_anisotropy);
        sg.anisotropy_warned = true;
        return 1;
    }
    // The device limit is cut to a whole number: a setting of 16 on a device with 8.0 gives 8.
    return std::min(gfx_anisotropy, u32(max));
}

// The program's specialised fragment shader: the combiner SPIR-V with its
// constants' default words replaced.
GpuShader* specialisedShader(GpuProgram* p) {
    if (p->fs) return p->fs;
    // Patches a copy, since the SPIR-V array is shared by all programs. The result stays in p->fs
    // until sg_draw_release_all.
    std::vector<u32> words(combiner_frag_spv, combiner_frag_spv + combiner_frag_spv_words);
    words[sg.spec_word[0]] = 1;
    // Constants 1 to 16 hold cc row by row, so cc[2][3] goes to constant 1 + 8 + 3 = 12.
    for (int e = 0; e < 4; e++)
        for (int i = 0; i < 4; i++) words[sg.spec_word[1 + e * 4 + i]] = u32(p->cc[e][i]);
    for (int e = 0; e < 4; e++) words[sg.spec_word[17 + e]] = u32(p->form[e]);
    words[sg.spec_word[21]] = u32(p->opt[0]);
    // Only the bits fixed by the program are baked in; the filter bits 8 and 16 vary by draw and
    // travel in the uniform block.
    words[sg.spec_word[22]] = u32(p->opt[1] & 7);
    p->fs = gpu.create_shader(sg.dev, GPU_SHADERSTAGE_FRAGMENT, words.data(), words.size());
    if (!p->fs) Port_Fatal("SDL_gpu: the combiner shader failed: %s", gpu.error());
    return p->fs;
}

// Whatever a pipeline depends on must be in the key or stay constant while the device lives, as
// the biases and the depth format do; otherwise a cached pipeline would be reused for the wrong
// state.
GpuPipeline* pipelineFor(u32 key) {
    auto it = sg.pipelines.find(key);
    if (it != sg.pipelines.end()) return it->second;
    u32 layout = key & 127;
    GpuPipelineDesc d{};
    d.vs = sg.combiner_vs;
    if (sg.uber_only) d.fs = sg.combiner_fs;
    else d.fs = specialisedShader(sg.programs[key >> SG_KEY_PROGRAM_SHIFT]);
    d.stride = strideOf(layout);
    d.num_attributes = GPU_MAX_ATTRIBUTES;
    // Attributes the layout lacks keep offset 0, which lies inside even the smallest vertex of 16
    // bytes.
    for (u32 i = 0; i < GPU_MAX_ATTRIBUTES; i++) d.attributes[i] = {i == 1 || i == 2 ? 2u : 4u, 0};
    // For layout 85, texture 0 lands at 16, fog at 24 and the inputs at 40 and 56, ending at 72 as
    // strideOf says.
    u32 at = 16;
    if (layout & 1) d.attributes[1].offset = at, at += 8;
    if (layout & 2) d.attributes[2].offset = at, at += 8;
    if (layout & 4) d.attributes[3].offset = at, at += 16;
    u32 inputs = (layout >> 3) & 7, per = layout & 64 ? 4 : 3;
    for (u32 k = 0; k < inputs; k++) {
        d.attributes[4 + k] = {per, at};
        at += per * 4;
    }
    d.depth_test = key & SG_KEY_DEPTH_TEST;
    d.depth_write = key & SG_KEY_DEPTH_WRITE;
    d.depth_compare = (key >> SG_KEY_DEPTH_FUNC_SHIFT) & 3;
    d.depth_bias = key & SG_KEY_DECAL;
    d.bias_constant = sg.dec_bias_u;
    d.bias_slope = sg.dec_bias_f;
    d.blend = key & SG_KEY_MODULATE ? 2 : key & SG_KEY_BLEND ? 1 : 0;
    d.samples = 1u << ((key >> SG_KEY_SAMPLES_SHIFT) & 3);
    d.has_depth = true;
    d.depth_format = sg.depth_format;
    GpuPipeline* p = gpu.create_pipeline(sg.dev, &d);
    if (!p) Port_Fatal("SDL_gpu: pipeline %x failed: %s", key, gpu.error());
    sg.pipelines[key] = p;
    return p;
}

// The old contents are not carried over; sg_run_uploads calls this just before it fills the buffer
// anew.
void growBuffer(GpuBuffer** buf, u32* size, size_t need) {
    if (*buf && *size >= need) return;
    if (*buf) gpu.release_buffer(sg.dev, *buf);
    u32 n = powerOfTwoFor(need);
    *buf = gpu.create_buffer(sg.dev, n);
    if (!*buf) Port_Fatal("SDL_gpu: no %u-byte vertex buffer: %s", n, gpu.error());
    *size = n;
}

// Appends a draw of the current state; false when it is dropped.
bool recordDraw(SgDraw* d) {
    // A held-back game frame must be in the window framebuffer before this draw, or it would later
    // cover it.
    sg_direct_commit();
    GpuProgram* p = sg.cur_prg;
    if (!p || sg.cur_vp[2] == 0 || sg.cur_vp[3] == 0) return false;
    const SgFramebuffer& fb = sg.framebuffers[sg.current_fb];
    if (!fb.color) return false;
    // Clips the scissor to the framebuffer: x = -10 with width 100 becomes x = 0 with width 90. An
    // empty result drops the draw before any uniform block is stored.
    s32 x0 = std::max(sg.cur_sc[0], 0), x1 = std::min(s32(fb.width), sg.cur_sc[0] + sg.cur_sc[2]);
    s32 y0 = std::max(sg.cur_sc[1], 0), y1 = std::min(s32(fb.height), sg.cur_sc[1] + sg.cur_sc[3]);
    if (x1 <= x0 || y1 <= y0) return false;
    *d = SgDraw{};
    d->sc[0] = x0, d->sc[1] = y0, d->sc[2] = x1 - x0, d->sc[3] = y1 - y0;
    memcpy(d->vp, sg.cur_vp, sizeof d->vp);
    // Taken now, because the setters may change the state before the pass is replayed.
    d->pipeline = sg_pipeline_key(p);
    CombinerUniforms u = sg_uniforms_of(p);
    // Compares only with the newest block, so runs of draws with equal state share an index and
    // the replay pushes it once. memcmp is exact here, as the block is all 4-byte members without
    // padding.
    if (!sg.pass_uniforms.empty() && !memcmp(&sg.pass_uniforms.back(), &u, sizeof u)) {
        d->uniforms = u32(sg.pass_uniforms.size() - 1);
    } else {
        sg.pass_uniforms.push_back(u);
        d->uniforms = u32(sg.pass_uniforms.size() - 1);
    }
    // Both slots get a valid pair even if the program reads neither, since the replay binds two at
    // a time.
    for (int t = 0; t < 2; t++) {
        d->tex[t] = sg.dummy_texture;
        d->smp[t] = sg.dummy_sampler;
        u32 id = sg.cur_texture_ids[t];
        if ((p->layout & (1u << t)) && validId(id) && sg.textures[id].tex) {
            d->tex[t] = sg.textures[id].tex;
            if (sg.textures[id].sampler) d->smp[t] = sg.textures[id].sampler;
        }
    }
    return true;
}

}  // namespace

u32 sg_fit_side(u32 side) { return gfx_sdlgpu_fit_side(side, gpu.max_texture_side(sg.dev), &sg.side_warned); }

u32 sg_pipeline_key(const GpuProgram* p) {
    u32 n = sg.framebuffers.empty() ? 1 : sg.framebuffers[sg.current_fb].msaa;
    // Rounds the sample count down to 1, 2, 4 or 8 and stores its power of two, so 4 samples give
    // 2, which pipelineFor turns back with a shift.
    u32 s = n >= 8 ? 3 : n >= 4 ? 2 : n >= 2 ? 1 : 0;
    u32 key = p->layout | (s << SG_KEY_SAMPLES_SHIFT);
    if (!sg.uber_only) key |= p->index << SG_KEY_PROGRAM_SHIFT;
    // With the test off, the other depth settings stay out of the key, so states that differ only
    // there share a pipeline, and depth is not written either.
    if (sg.depth_test) {
        key |= SG_KEY_DEPTH_TEST;
        if (sg.depth_mask) key |= SG_KEY_DEPTH_WRITE;
        key |= (sg.depth_func & 3) << SG_KEY_DEPTH_FUNC_SHIFT;
        if (sg.depth_decal) key |= SG_KEY_DECAL;
    }
    if (sg.use_alpha) key |= sg.blend_modulate ? SG_KEY_MODULATE : SG_KEY_BLEND;
    return key;
}

CombinerUniforms sg_uniforms_of(const GpuProgram* p) {
    CombinerUniforms u{};
    memcpy(u.cc, p->cc, sizeof u.cc);
    memcpy(u.form, p->form, sizeof u.form);
    u.opt[0] = p->opt[0];
    u.opt[1] = p->opt[1];
    // The filter flags are added only for programs with the three-point option; for others they
    // would just make equal blocks differ.
    if (p->opt[1] & 4) {
        if (sg.cur_linear[0]) u.opt[1] |= 8;
        if (sg.cur_linear[1]) u.opt[1] |= 16;
    }
    u.opt[2] = s32(sg.frame_count);
    for (int t = 0; t < 2; t++) {
        u32 id = sg.cur_texture_ids[t];
        // Two bits per texture: texture 1 mirrored in t alone gives 2 << 2 = 8.
        if ((p->layout & (1u << t)) && validId(id) && sg.textures[id].tex) u.opt[3] |= sg.textures[id].mirror_clamp << (2 * t);
    }
    u.noise[0] = sg.current_noise_scale;
    return u;
}

// ---------------------------------------------------------------------------
// Programs.

ShaderProgram* sg_lookup_shader(u64 id0, u32 id1) {
    // A miss gives null and leaves the current program alone, unlike the create function, which
    // also loads.
    auto it = sg.shader_program_pool.find({id0, id1});
    return it == sg.shader_program_pool.end() ? nullptr : reinterpret_cast<ShaderProgram*>(it->second);
}

ShaderProgram* sg_create_and_load_new_shader(u64 id0, u32 id1) {
    CCFeatures f;
    gfx_cc_get_features(id0, id1, &f);
    // The reference into the map stays valid while the slot is filled; a known id pair finds its
    // slot taken and only loads it.
    GpuProgram*& slot = sg.shader_program_pool[{id0, id1}];
    if (!slot) {
        GpuProgram* p = new GpuProgram{};
        p->layout = u8((f.used_textures[0] ? 1 : 0) | (f.used_textures[1] ? 2 : 0) | (f.opt_fog ? 4 : 0) |
                       ((f.num_inputs & 7) << 3) | (f.opt_alpha ? 64 : 0));
        p->num_floats = u8(gfx_cc_vertex_floats(&f));
        for (int cy = 0; cy < 2; cy++)
            for (int ch = 0; ch < 2; ch++) {
                int e = cy * 2 + ch;
                for (int i = 0; i < 4; i++) p->cc[e][i] = f.c[cy][ch][i];
                // The first matching flag wins, in the order single, multiply, mix; form 0 is the
                // general case. Entry e is cycle * 2 + channel, the same order as in cc.
                p->form[e] = f.do_single[cy][ch] ? 1 : f.do_multiply[cy][ch] ? 2 : f.do_mix[cy][ch] ? 3 : 0;
            }
        p->opt[0] = s32(id1);
        p->opt[1] = (f.used_textures[0] ? 1 : 0) | (f.used_textures[1] ? 2 : 0) | (id1 & SHADER_OPT_THREE_POINT ? 4 : 0);
        // Programs are only appended, so an index stays good for pipeline keys, which have 16 bits
        // for it.
        p->index = u32(sg.programs.size());
        sg.programs.push_back(p);
        slot = p;
    }
    sg.cur_prg = slot;
    return reinterpret_cast<ShaderProgram*>(slot);
}

void sg_load_shader(ShaderProgram* p) { sg.cur_prg = prg(p); }
// Nothing to do: programs live until sg_draw_release_all, and the next load replaces the current
// one.
void sg_unload_shader(ShaderProgram*) {}

// ---------------------------------------------------------------------------
// Textures.

u32 sg_new_texture(void) {
    u32 id;
    if (!sg.free_texture_ids.empty()) {
        // Reuses the id freed last, so the table grows only when no id is free.
        id = sg.free_texture_ids.back();
        sg.free_texture_ids.pop_back();
    } else {
        id = u32(sg.textures.size());
        sg.textures.push_back({});
    }
    sg.textures[id] = SgTexture{};
    sg.textures[id].used = true;
    return id;
}

void sg_select_texture(int tile, u32 id, bool linear) {
    if (tile < 0 || tile > 1) return;
    sg.cur_linear[tile] = linear;
    sg.cur_texture_ids[tile] = id;
    // sg_upload_texture has no tile argument and writes to the texture selected last, on whichever
    // tile.
    sg.last_selected_tile = tile;
}

void sg_upload_texture(const u8* rgba, u32 width, u32 height) {
    u32 id = sg.cur_texture_ids[sg.last_selected_tile];
    if (!validId(id) || width == 0 || height == 0) return;
    SgTexture& t = sg.textures[id];
    // The old image may still be named by waiting draws or uploads, so it is handed over for
    // release after the next pass.
    if (t.tex) sg.release_later.push_back(t.tex);
    t.tex = nullptr;
    u32 w = sg_fit_side(width), h = sg_fit_side(height);
    bool mips = gfx_anisotropy > 1;
    u32 levels = 1;
    // Counts the halvings of the longer side down to 1: 64x32 gives 7 levels.
    if (mips)
        for (u32 m = std::max(w, h); m > 1; m /= 2) levels++;
    GpuTextureDesc d{GPU_FORMAT_R8G8B8A8_UNORM,
                     mips ? GPU_TEXTUREUSAGE_SAMPLER | GPU_TEXTUREUSAGE_COLOR_TARGET : GPU_TEXTUREUSAGE_SAMPLER, w, h,
                     levels, 1};
    t.tex = gpu.create_texture(sg.dev, &d);
    if (!t.tex) Port_Fatal("SDL_gpu: no %ux%u texture: %s", w, h, gpu.error());
    t.width = w, t.height = h, t.mips = mips;
    u32 off;
    if (w == width) {
        off = sg_stage(rgba, size_t(w) * h * 4);
    } else {
        // A source wider than the device allows is cropped, not scaled: each row gives its first w
        // texels. The rows lie without gaps as long as w is a multiple of 4, because sg_stage
        // aligns every call to 16 bytes.
        off = sg_stage(rgba, size_t(w) * 4);
        for (u32 y = 1; y < h; y++) sg_stage(rgba + size_t(y) * width * 4, size_t(w) * 4);
    }
    sg.tex_uploads.push_back({t.tex, off, w, h, levels > 1});
}

void sg_set_sampler_parameters(int tile, bool linear, u32 cms, u32 cmt) {
    if (tile < 0 || tile > 1) return;
    sg.cur_linear[tile] = linear;
    u32 id = sg.cur_texture_ids[tile];
    if (!validId(id)) return;
    SgTexture& t = sg.textures[id];
    // Linear needs both the tile's wish and the global filter mode. A sampler keeps its choice
    // until the next call here, so changing the mode alone does not alter existing textures.
    bool lin = linear && sg.current_filter_mode == FILTER_LINEAR;
    if (lin) t.sampler = getSampler(true, t.mips, t.mips ? anisotropy() : 1, cms, cmt);
    else t.sampler = getSampler(false, false, 1, cms, cmt);
    t.mirror_clamp = u8(((cms & 3) == 3 ? 1 : 0) | ((cmt & 3) == 3 ? 2 : 0));
}

void sg_delete_texture(u32 id) {
    // The used check stops a second delete from putting the id on the free list twice, which would
    // give two textures the same id.
    if (!validId(id) || !sg.textures[id].used) return;
    if (sg.textures[id].tex) sg.release_later.push_back(sg.textures[id].tex);
    sg.textures[id] = SgTexture{};
    sg.free_texture_ids.push_back(id);
}

void sg_set_texture_filter(FilteringMode mode) { sg.current_filter_mode = mode; }

void sg_set_depth_mode(bool test, bool update, bool compare, bool source_prim, u16 zmode) {
    // Cleared first, since only zmode 0xC00 sets it. Without compare, zmode is ignored.
    sg.depth_decal = false;
    sg.depth_test = test;
    sg.depth_mask = update;
    if (!compare) {
        sg.depth_func = 2;
        return;
    }
    switch (zmode) {
    case 0x400: sg.depth_func = 0; break;
    case 0xC00:
        sg.depth_func = 0;
        sg.depth_decal = true;
        break;
    default: sg.depth_func = source_prim ? 0 : 1; break;
    }
}

void sg_set_viewport(int x, int y, int w, int h) { sg.cur_vp[0] = x, sg.cur_vp[1] = y, sg.cur_vp[2] = w, sg.cur_vp[3] = h; }
void sg_set_scissor(int x, int y, int w, int h) { sg.cur_sc[0] = x, sg.cur_sc[1] = y, sg.cur_sc[2] = w, sg.cur_sc[3] = h; }
void sg_set_use_alpha(bool use_alpha, bool modulate) {
    sg.use_alpha = use_alpha;
    sg.blend_modulate = modulate;
}

// ---------------------------------------------------------------------------
// Draws.

void sg_draw_triangles(float* buf, size_t len, size_t tris) {
    if (tris == 0) return;
    SgDraw d;
    if (!recordDraw(&d)) return;
    d.uploaded = false;
    // pass_vertices is copied to the start of the stream buffer, so this offset into the vector
    // also holds on the GPU.
    d.vb_offset = u32(sg.pass_vertices.size());
    d.num_verts = u32(3 * tris);
    const u8* b = reinterpret_cast<const u8*>(buf);
    // len counts floats, hence the 4. The copy lets the caller reuse buf at once.
    sg.pass_vertices.insert(sg.pass_vertices.end(), b, b + len * 4);
    sg.pass_draws.push_back(d);
}

void sg_upload_vertices(const float* data, size_t floats) {
    // The new set replaces the old one whole and stays on the GPU across passes until the next
    // call.
    sg.uploaded_vertices.assign(data, data + floats);
    sg.uploaded_dirty = true;
}

void sg_draw_uploaded(size_t first_vertex, size_t tris) {
    if (!sg.cur_prg || tris == 0) return;
    SgDraw d;
    if (!recordDraw(&d)) return;
    d.uploaded = true;
    // Counts in whole vertices of the current program's layout, which the uploaded data must have:
    // vertex 100 at stride 72 starts at byte 7200.
    d.vb_offset = u32(first_vertex * strideOf(sg.cur_prg->layout));
    d.num_verts = u32(3 * tris);
    sg.pass_draws.push_back(d);
}

void sg_clear_framebuffer(bool color, bool depth) {
    sg_direct_commit();
    // Clears happen as the pass opens, so draws already waiting need a pass of their own or they
    // would land on top of the clear.
    if (!sg.pass_draws.empty()) sg_flush_pass();
    sg.pending_clear_depth |= depth;
    sg.pending_clear_color |= color;
}

bool sg_start_draw_to_framebuffer(int fb, float noise_scale) {
    if (fb < 0 || size_t(fb) >= sg.framebuffers.size()) return false;
    sg_direct_commit();
    if (fb != sg.current_fb) {
        // Must come before current_fb changes, because the flush draws into the framebuffer that
        // it names.
        sg_flush_pass();
        sg.current_fb = fb;
    }
    // The shader gets the reciprocal, 2 becoming 0.5; zero keeps the previous scale.
    if (noise_scale != 0.0f) sg.current_noise_scale = 1.0f / noise_scale;
    return true;
}

// ---------------------------------------------------------------------------
// Uploads and the pass.

u32 sg_stage(const void* data, size_t len) {
    // Rounds up to a multiple of 16, so 20 staged bytes put the next block at 32. Offsets are
    // handed out rather than pointers, because the resize may move the storage.
    size_t at = (sg.upload_bytes.size() + 15) & ~size_t(15);
    sg.upload_bytes.resize(at + len);
    memcpy(sg.upload_bytes.data() + at, data, len);
    return u32(at);
}

void sg_run_uploads(void) {
    u32 stream_at = 0, uploaded_at = 0;
    bool stream = !sg.pass_vertices.empty(), uploaded = false;
    if (stream) {
        stream_at = sg_stage(sg.pass_vertices.data(), sg.pass_vertices.size());
        growBuffer(&sg.vb_stream, &sg.vb_stream_size, sg.pass_vertices.size());
    }
    // Sent only when changed; otherwise the buffer from an earlier pass serves again.
    if (sg.uploaded_dirty && !sg.uploaded_vertices.empty()) {
        uploaded = true;
        uploaded_at = sg_stage(sg.uploaded_vertices.data(), sg.uploaded_vertices.size() * 4);
        growBuffer(&sg.vb_uploaded, &sg.vb_uploaded_size, sg.uploaded_vertices.size() * 4);
        sg.uploaded_dirty = false;
    }
    if (sg.upload_bytes.empty()) return;
    if (!sg.upload_tb || sg.upload_tb_size < sg.upload_bytes.size()) {
        if (sg.upload_tb) gpu.release_transfer_buffer(sg.dev, sg.upload_tb);
        u32 n = powerOfTwoFor(sg.upload_bytes.size());
        sg.upload_tb = gpu.create_transfer_buffer(sg.dev, n, false);
        if (!sg.upload_tb) Port_Fatal("SDL_gpu: no %u-byte transfer buffer: %s", n, gpu.error());
        sg.upload_tb_size = n;
    }
    void* p = gpu.map_transfer_buffer(sg.dev, sg.upload_tb, true);
    if (!p) Port_Fatal("SDL_gpu: no %u-byte transfer buffer: %s", sg.upload_tb_size, gpu.error());
    memcpy(p, sg.upload_bytes.data(), sg.upload_bytes.size());
    gpu.unmap_transfer_buffer(sg.dev, sg.upload_tb);
    GpuCommandBuffer* cmd = sg_cmd();
    for (const SgTexUpload& u : sg.tex_uploads)
        gpu.upload_to_texture(cmd, sg.upload_tb, u.offset, u.tex, 0, 0, u.width, u.height);
    if (stream) gpu.upload_to_buffer(cmd, sg.upload_tb, stream_at, sg.vb_stream, 0, u32(sg.pass_vertices.size()));
    if (uploaded)
        gpu.upload_to_buffer(cmd, sg.upload_tb, uploaded_at, sg.vb_uploaded, 0, u32(sg.uploaded_vertices.size() * 4));
    // A loop of its own after all copies: the smaller levels are made from the uploaded one, and
    // the copies stay together.
    for (const SgTexUpload& u : sg.tex_uploads)
        if (u.mips) gpu.generate_mipmaps(cmd, u.tex);
    sg.tex_uploads.clear();
    sg.upload_bytes.clear();
}

void sg_flush_pass(void) {
    if (!sg.dev) return;
    // With nothing to draw or clear, texels and uploaded vertices are still sent, but replaced
    // textures wait for the next real pass. A clear alone does open a pass, as its load operation
    // does the clearing.
    if (sg.pass_draws.empty() && !sg.pending_clear_color && !sg.pending_clear_depth) {
        if (!sg.tex_uploads.empty() || sg.uploaded_dirty) sg_run_uploads();
        return;
    }
    // Before the pass opens, since copies cannot be recorded inside a render pass.
    sg_run_uploads();
    const SgFramebuffer& fb = sg.framebuffers[sg.current_fb];
    if (fb.color) {
        GpuRenderPassDesc rd{};
        rd.color = fb.color;
        rd.color_load = sg.pending_clear_color ? GPU_LOADOP_CLEAR : GPU_LOADOP_LOAD;
        rd.clear_color[3] = 1.0f;
        rd.depth = fb.depth;
        rd.depth_load = sg.pending_clear_depth ? GPU_LOADOP_CLEAR : GPU_LOADOP_LOAD;
        rd.clear_depth = 1.0f;
        GpuRenderPass* pass = gpu.begin_render_pass(sg_cmd(), &rd);
        u32 key = 0;
        // The first draw must bind everything. Without these flags, its uniform index 0 would look
        // already bound, as the remembered value also starts at 0.
        bool have_key = false, have_vp = false, have_sc = false, have_u = false, have_t = false, have_vb = false;
        s32 vp[4] = {}, sc[4] = {};
        u32 uni = 0, vb_off = 0;
        GpuTexture* tex[2] = {};
        GpuSampler* smp[2] = {};
        GpuBuffer* vb = nullptr;
        for (const SgDraw& d : sg.pass_draws) {
            if (!have_key || d.pipeline != key) {
                gpu.bind_pipeline(pass, pipelineFor(d.pipeline));
                key = d.pipeline, have_key = true;
            }
            if (!have_vp || memcmp(vp, d.vp, sizeof vp)) {
                // The layer's viewport runs top down; a negative height keeps
                // y pointing up, as the interpreter's rectangles do.
                gpu.set_viewport(pass, float(d.vp[0]), float(d.vp[1] + d.vp[3]), float(d.vp[2]), -float(d.vp[3]),
                                 0.0f, 1.0f - 1.0f / float(1 << 21));
                memcpy(vp, d.vp, sizeof vp), have_vp = true;
            }
            if (!have_sc || memcmp(sc, d.sc, sizeof sc)) {
                gpu.set_scissor(pass, d.sc[0], d.sc[1], u32(d.sc[2]), u32(d.sc[3]));
                memcpy(sc, d.sc, sizeof sc), have_sc = true;
            }
            if (!have_u || uni != d.uniforms) {
                gpu.push_uniforms(pass, &sg.pass_uniforms[d.uniforms], sizeof(CombinerUniforms));
                uni = d.uniforms, have_u = true;
            }
            if (!have_t || tex[0] != d.tex[0] || tex[1] != d.tex[1] || smp[0] != d.smp[0] || smp[1] != d.smp[1]) {
                gpu.bind_samplers(pass, d.tex, d.smp);
                tex[0] = d.tex[0], tex[1] = d.tex[1], smp[0] = d.smp[0], smp[1] = d.smp[1], have_t = true;
            }
            GpuBuffer* b = d.uploaded ? sg.vb_uploaded : sg.vb_stream;
            // Skips uploaded draws when no vertices were ever sent.
            if (!b) continue;
            if (!have_vb || vb != b || vb_off != d.vb_offset) {
                gpu.bind_vertex_buffer(pass, b, d.vb_offset);
                vb = b, vb_off = d.vb_offset, have_vb = true;
            }
            gpu.draw(pass, d.num_verts);
        }
        gpu.end_render_pass(pass);
    }
    // Done even when the framebuffer has no colour image, so its clears and draws are dropped
    // rather than carried into another framebuffer.
    sg.pending_clear_color = sg.pending_clear_depth = false;
    sg.pass_draws.clear();
    sg.pass_vertices.clear();
    sg.pass_uniforms.clear();
    // The draw list is empty by now, so no recorded draw names these textures any more.
    for (GpuTexture* t : sg.release_later) gpu.release_texture(sg.dev, t);
    sg.release_later.clear();
}

void sg_draw_release_all(void) {
    // An image moves to this list only as it leaves its texture entry, so none is released twice
    // by the two loops. The pointers left in sg are dropped when gfx_sdlgpu_reset rebuilds it
    // right afterwards.
    for (GpuTexture* t : sg.release_later) gpu.release_texture(sg.dev, t);
    for (SgTexture& t : sg.textures)
        if (t.tex) gpu.release_texture(sg.dev, t.tex);
    for (auto& kv : sg.pipelines) gpu.release_pipeline(sg.dev, kv.second);
    for (auto& kv : sg.samplers) gpu.release_sampler(sg.dev, kv.second);
    for (GpuProgram* p : sg.programs) {
        if (p->fs) gpu.release_shader(sg.dev, p->fs);
        delete p;
    }
    if (sg.vb_stream) gpu.release_buffer(sg.dev, sg.vb_stream);
    if (sg.vb_uploaded) gpu.release_buffer(sg.dev, sg.vb_uploaded);
    if (sg.upload_tb) gpu.release_transfer_buffer(sg.dev, sg.upload_tb);
}
