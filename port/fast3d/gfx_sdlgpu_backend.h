// The SDL GPU backend's own state, shared by its three files (device and
// presentation; draws, passes and uploads; framebuffers, resolves, counter
// and screenshot), and the one table through which it reaches the GPU layer.
// Host main thread only.
#pragma once
#include <map>
#include <utility>
#include <vector>

#include "port/fast3d/gfx_api.h"
#include "port/fast3d/gfx_sdlgpu.h"
#include "port/fast3d/gpu.h"
#include "types.h"

// Every GPU layer call the backend makes goes through this table, filled
// with the layer's functions; a test may put a counting function in a slot.
struct GpuApi {
    decltype(&gpu_create_device) create_device;
    decltype(&gpu_destroy_device) destroy_device;
    decltype(&gpu_error) error;
    decltype(&gpu_max_texture_side) max_texture_side;
    decltype(&gpu_max_anisotropy) max_anisotropy;
    decltype(&gpu_supports_format) supports_format;
    decltype(&gpu_supports_sample_count) supports_sample_count;
    decltype(&gpu_create_texture) create_texture;
    decltype(&gpu_release_texture) release_texture;
    decltype(&gpu_create_transfer_buffer) create_transfer_buffer;
    decltype(&gpu_release_transfer_buffer) release_transfer_buffer;
    decltype(&gpu_map_transfer_buffer) map_transfer_buffer;
    decltype(&gpu_unmap_transfer_buffer) unmap_transfer_buffer;
    decltype(&gpu_acquire_command_buffer) acquire_command_buffer;
    decltype(&gpu_upload_to_texture) upload_to_texture;
    decltype(&gpu_download_from_texture) download_from_texture;
    decltype(&gpu_generate_mipmaps) generate_mipmaps;
    decltype(&gpu_blit) blit;
    decltype(&gpu_submit) submit;
    decltype(&gpu_wait_idle) wait_idle;
    decltype(&gpu_create_shader) create_shader;
    decltype(&gpu_release_shader) release_shader;
    decltype(&gpu_create_buffer) create_buffer;
    decltype(&gpu_release_buffer) release_buffer;
    decltype(&gpu_upload_to_buffer) upload_to_buffer;
    decltype(&gpu_create_sampler) create_sampler;
    decltype(&gpu_release_sampler) release_sampler;
    decltype(&gpu_create_pipeline) create_pipeline;
    decltype(&gpu_release_pipeline) release_pipeline;
    decltype(&gpu_begin_render_pass) begin_render_pass;
    decltype(&gpu_bind_pipeline) bind_pipeline;
    decltype(&gpu_set_viewport) set_viewport;
    decltype(&gpu_set_scissor) set_scissor;
    decltype(&gpu_push_uniforms) push_uniforms;
    decltype(&gpu_bind_samplers) bind_samplers;
    decltype(&gpu_bind_vertex_buffer) bind_vertex_buffer;
    decltype(&gpu_draw) draw;
    decltype(&gpu_end_render_pass) end_render_pass;
    decltype(&gpu_claim_window) claim_window;
    decltype(&gpu_release_window) release_window;
    decltype(&gpu_window_supports_present_mode) window_supports_present_mode;
    decltype(&gpu_set_swapchain_parameters) set_swapchain_parameters;
    decltype(&gpu_acquire_swapchain_texture) acquire_swapchain_texture;
    decltype(&gpu_swapchain_format_name) swapchain_format_name;
};
extern GpuApi gpu;
// The layer's own functions, to put back after a test changed slots.
extern const GpuApi kGpuLayer;

// A framebuffer: entry 0 is the window's off-screen image, the others hold
// the game's frame. Images keep their bottom row first, as OpenGL's do.
struct SgFramebuffer {
    u32 width, height, msaa;
    bool has_depth;
    GpuTexture* color;     // multisampled when msaa > 1
    GpuTexture* resolved;  // single-sampled resolve target of a multisampled color
    GpuTexture* depth;
    bool msaa_sampled;     // the multisampled color can be read by a shader
};

// A resolve of the game frame into the just-cleared window, held back so
// that the swap copies the game frame straight onto the swapchain image.
struct SgDirect {
    bool on;
    GpuTexture* src;
    u32 sw, sh;
    int x0, x1;   // destination columns in window-framebuffer pixels
    int counter;  // frame-rate value to draw with it, -1 for none
};

// One combiner program.
struct GpuProgram {
    u8 num_floats;
    u8 layout;  // bit 0 tex 0, 1 tex 1, 2 fog, 3-5 inputs, 6 inputs carry alpha
    s32 cc[4][4];
    s32 form[4];
    s32 opt[2];
    u32 index;  // position in programs
    GpuShader* fs;
};

struct CombinerUniforms {
    s32 cc[4][4];
    s32 form[4];
    s32 opt[4];
    float noise[4];
};
static_assert(sizeof(CombinerUniforms) == 112, "the fragment uniform block");

struct SgTexture {
    GpuTexture* tex;
    u32 width, height;
    bool mips, used;
    GpuSampler* sampler;
    u8 mirror_clamp;  // bit 0 s, bit 1 t: mirrored in the shader, clamped by the sampler
};

struct SgTexUpload {
    GpuTexture* tex;
    u32 offset, width, height;
    bool mips;
};

struct SgDraw {
    u32 pipeline;
    u32 uniforms;
    GpuTexture* tex[2];
    GpuSampler* smp[2];
    s32 vp[4], sc[4];
    u32 vb_offset, num_verts;
    bool uploaded;
};

// Pipeline key bits.
enum : u32 {
    SG_KEY_DEPTH_TEST = 1u << 7,
    SG_KEY_DEPTH_WRITE = 1u << 8,
    SG_KEY_DEPTH_FUNC_SHIFT = 9,
    SG_KEY_DECAL = 1u << 11,
    SG_KEY_BLEND = 1u << 12,
    SG_KEY_MODULATE = 1u << 13,
    SG_KEY_SAMPLES_SHIFT = 14,
    SG_KEY_PROGRAM_SHIFT = 16,
};

// The VI resolve's objects, made on first use.
struct SgVi {
    GpuShader* vs;
    GpuShader* fs[2];
    GpuPipeline* pipeline[2];
    GpuSampler* sampler;
    GpuTexture* tex[2];
    u32 w, h;
    bool ready, failed;
};

struct SgState {
    GpuDevice* dev;
    SDL_Window* wnd;
    GpuCommandBuffer* cmd;
    GpuTextureFormat depth_format;
    GpuShader* combiner_vs;
    GpuShader* combiner_fs;
    bool uber_only;
    u32 spec_word[GFX_SDLGPU_SPEC_CONSTANTS];
    GpuTexture* dummy_texture;
    GpuSampler* dummy_sampler;
    SgDirect direct;
    u32 in_flight = 2;
    float dec_bias_f = -4.0f, dec_bias_u = -8.0f;
    FilteringMode current_filter_mode = FILTER_LINEAR;
    float current_noise_scale = 1.0f;
    u32 frame_count;
    int no_direct = -1;  // GMOR_NO_DIRECT, read once

    // Draws, passes, pipelines and uploads.
    std::map<std::pair<u64, u32>, GpuProgram*> shader_program_pool;
    std::vector<GpuProgram*> programs;
    GpuProgram* cur_prg;
    u32 cur_texture_ids[2];
    bool cur_linear[2];
    int last_selected_tile;
    s32 cur_vp[4], cur_sc[4];
    bool use_alpha, blend_modulate;
    bool depth_test, depth_mask, depth_decal;
    u32 depth_func;
    bool pending_clear_color, pending_clear_depth;
    std::vector<SgTexture> textures;  // index 0 never handed out
    std::vector<u32> free_texture_ids;
    std::vector<GpuTexture*> release_later;
    std::vector<SgDraw> pass_draws;
    std::vector<u8> pass_vertices;
    std::vector<CombinerUniforms> pass_uniforms;
    std::vector<u8> upload_bytes;
    std::vector<SgTexUpload> tex_uploads;
    std::vector<float> uploaded_vertices;
    bool uploaded_dirty;
    GpuBuffer* vb_stream;
    GpuBuffer* vb_uploaded;
    u32 vb_stream_size, vb_uploaded_size;
    GpuTransferBuffer* upload_tb;
    u32 upload_tb_size;
    std::map<u32, GpuSampler*> samplers;
    std::map<u32, GpuPipeline*> pipelines;
    bool side_warned;
    bool anisotropy_warned;

    // Framebuffers, resolves, counter.
    std::vector<SgFramebuffer> framebuffers;
    int current_fb;
    GfxSdlgpuMsaa msaa;
    bool msaa_sampled_ok = true;
    SgVi vi;
    GpuTexture* counter_tex;
    u32 counter_w;
};
extern SgState sg;

// The command buffer being recorded, acquired when there is none (fatal on failure).
GpuCommandBuffer* sg_cmd(void);
// Commits a pending direct presentation into the window framebuffer.
void sg_direct_commit(void);
// Whether a resolve of src into dst may be held back as a direct presentation.
bool sg_direct_possible(int dst, int src);

// Replays the waiting draws of the current framebuffer in one render pass.
void sg_flush_pass(void);
// Stages bytes for the next copy; answers their offset.
u32 sg_stage(const void* data, size_t len);
// Sends the staged bytes, texture uploads and vertices in one copy pass.
void sg_run_uploads(void);
// A device side cut to the device's limit (one warning per run).
u32 sg_fit_side(u32 side);
// Forgets the draw state and releases its objects (before the device goes).
void sg_draw_release_all(void);

// The single-sampled colour of a framebuffer (resolving a multisampled one).
GpuTexture* sg_resolved_color(int fb);
// A blit of the whole source into a rectangle of the destination.
void sg_blit(GpuTexture* src, u32 sw, u32 sh, GpuTexture* dst, u32 x, u32 y, u32 w, u32 h, GpuFilter filter,
             bool flip, GpuLoadOp load);
// The counter image of a value (width 4n + 1 by 7), uploaded; *w its width.
GpuTexture* sg_counter_image(int value, u32* w);
// Draws the counter onto entry 0 now.
void sg_draw_counter_now(int value);
// Releases the framebuffers' and the VI resolve's objects.
void sg_fb_release_all(void);

// The backend's slots by file.
void gfx_sdlgpu_init(void);
void gfx_sdlgpu_start_frame(void);
void gfx_sdlgpu_end_frame(void);

void sg_unload_shader(ShaderProgram* old_prg);
void sg_load_shader(ShaderProgram* new_prg);
ShaderProgram* sg_create_and_load_new_shader(u64 shader_id0, u32 shader_id1);
ShaderProgram* sg_lookup_shader(u64 shader_id0, u32 shader_id1);
u32 sg_new_texture(void);
void sg_select_texture(int tile, u32 id, bool linear);
void sg_upload_texture(const u8* rgba, u32 width, u32 height);
void sg_set_sampler_parameters(int tile, bool linear, u32 cms, u32 cmt);
void sg_delete_texture(u32 id);
void sg_set_texture_filter(FilteringMode mode);
void sg_set_depth_mode(bool test, bool update, bool compare, bool source_prim, u16 zmode);
void sg_set_viewport(int x, int y, int w, int h);
void sg_set_scissor(int x, int y, int w, int h);
void sg_set_use_alpha(bool use_alpha, bool modulate);
void sg_draw_triangles(float* buf, size_t len, size_t tris);
void sg_upload_vertices(const float* data, size_t floats);
void sg_draw_uploaded(size_t first_vertex, size_t tris);
void sg_clear_framebuffer(bool color, bool depth);
bool sg_start_draw_to_framebuffer(int fb, float noise_scale);

int sg_create_framebuffer(void);
void sg_update_framebuffer_parameters(int fb, u32 width, u32 height, u32 msaa, bool has_depth);
void sg_resolve_msaa_color_buffer(int dst, int src);
void sg_resolve_n64_aa(int dst, int src);
void sg_draw_counter(int value);
void sg_screenshot(const char* path);

// Pipeline key of the current state for a program, and the uniform block of
// a draw: exposed so tests can check the tables without a device.
u32 sg_pipeline_key(const GpuProgram* p);
CombinerUniforms sg_uniforms_of(const GpuProgram* p);
