// The renderer's own thin GPU layer over Vulkan: the least a frame-based
// backend needs (device, textures, buffers, command buffers, copies, blits),
// with the record keeping a caller should not have to do. Image layouts,
// barriers between recorded operations, and the destruction of objects the
// GPU may still read are the layer's: a caller releases an object whenever it
// is done with it, and the store goes away once every submission that used it
// has finished. A mapped transfer buffer can be "cycled": it then gets a fresh
// store while the old one is still referenced by pending work.
//
// Host main thread only. No Vulkan header is needed to use it.
#pragma once
#include <cstddef>

#include "types.h"

struct GpuDevice;
struct GpuTexture;
struct GpuTransferBuffer;
struct GpuCommandBuffer;
struct SDL_Window;

enum GpuTextureFormat : u32 {
    GPU_FORMAT_R8G8B8A8_UNORM = 0,
    GPU_FORMAT_D24_UNORM = 1,
    GPU_FORMAT_D24_UNORM_S8_UINT = 2,
    GPU_FORMAT_D32_FLOAT = 3,
};

enum : u32 {
    GPU_TEXTUREUSAGE_SAMPLER = 1u << 0,
    GPU_TEXTUREUSAGE_COLOR_TARGET = 1u << 1,
    GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET = 1u << 2,
};

struct GpuTextureDesc {
    GpuTextureFormat format;
    u32 usage;  // GPU_TEXTUREUSAGE_* bits; copies in and out are always allowed
    u32 width, height;
    u32 levels;   // mipmap levels, 1 or more
    u32 samples;  // 1, 2, 4, 8 or 16; only sizes gpu_supports_sample_count accepts
};

enum GpuFilter : u32 { GPU_FILTER_NEAREST = 0, GPU_FILTER_LINEAR = 1 };
enum GpuLoadOp : u32 { GPU_LOADOP_LOAD = 0, GPU_LOADOP_CLEAR = 1, GPU_LOADOP_DONT_CARE = 2 };

struct GpuBlitRegion {
    GpuTexture* texture;
    u32 level;
    u32 x, y, w, h;  // pixels of that level, rows top first
};

struct GpuBlitInfo {
    GpuBlitRegion src, dst;
    GpuLoadOp load_op;       // what becomes of the whole destination before the copy
    float clear_color[4];    // with GPU_LOADOP_CLEAR
    bool flip_vertical;      // source rows land bottom up
    GpuFilter filter;
};

// Whether a Vulkan device with everything the layer needs can be made: the
// library (SDL's loader; SDL's video is started when it is not), a 1.3 instance, and a
// device with dynamic rendering, synchronization2, push descriptors, depth
// clamping and a swapchain. Everything made is released again. On false,
// reason (size n) says what was missing.
bool gpu_probe(char* reason, size_t n);

// A device as the probe describes it; debug loads the validation layer and
// logs its messages. Null on failure, gpu_error() says why.
GpuDevice* gpu_create_device(bool debug);
// Waits for the GPU, then releases every object still alive and the device.
void gpu_destroy_device(GpuDevice* dev);
// The reason of the last failure of a gpu_ call.
const char* gpu_error(void);
// The number of objects of the device not yet destroyed (pending releases count).
u32 gpu_live_objects(GpuDevice* dev);
// Validation messages seen since start (every one, not once per id).
u32 gpu_validation_messages(void);
// The largest texture side the device accepts.
u32 gpu_max_texture_side(GpuDevice* dev);
// The most anisotropy a sampler gets on the device; 1 when it has no
// anisotropic filtering at all. A sampler asking for more gets this much.
float gpu_max_anisotropy(GpuDevice* dev);

// Support of a format for the given usage bits as a 2D texture.
bool gpu_supports_format(GpuDevice* dev, GpuTextureFormat format, u32 usage);
// Support of exactly that sample count for a target of that format.
bool gpu_supports_sample_count(GpuDevice* dev, GpuTextureFormat format, u32 samples);

// Null on failure (gpu_error()). A refused sample count or size is refused
// here, never by making an invalid image.
GpuTexture* gpu_create_texture(GpuDevice* dev, const GpuTextureDesc* desc);
void gpu_release_texture(GpuDevice* dev, GpuTexture* tex);

// Host-visible staging memory for uploads (download false) or read-backs.
GpuTransferBuffer* gpu_create_transfer_buffer(GpuDevice* dev, u32 size, bool download);
void gpu_release_transfer_buffer(GpuDevice* dev, GpuTransferBuffer* tb);
// The buffer's bytes. With cycle, a store still used by pending work is set
// aside and a free one (or a new one) takes its place. Without cycle, a
// download buffer's bytes are those of the finished work once it is waited for.
void* gpu_map_transfer_buffer(GpuDevice* dev, GpuTransferBuffer* tb, bool cycle);
void gpu_unmap_transfer_buffer(GpuDevice* dev, GpuTransferBuffer* tb);

// A command buffer to record into; submitted by gpu_submit (no other way).
GpuCommandBuffer* gpu_acquire_command_buffer(GpuDevice* dev);
// Copy in: rows of w pixels (4 bytes each), h rows, from offset, into level 0
// at (x, y) of tex.
void gpu_upload_to_texture(GpuCommandBuffer* cmd, GpuTransferBuffer* tb, u32 offset,
                           GpuTexture* tex, u32 x, u32 y, u32 w, u32 h);
// Copy out of level 0 of a single-sampled tex into tb at offset, rows tight.
void gpu_download_from_texture(GpuCommandBuffer* cmd, GpuTexture* tex, u32 x, u32 y, u32 w,
                               u32 h, GpuTransferBuffer* tb, u32 offset);
// Levels 1.. of tex from level 0, each a linear halving of the one above.
void gpu_generate_mipmaps(GpuCommandBuffer* cmd, GpuTexture* tex);
void gpu_blit(GpuCommandBuffer* cmd, const GpuBlitInfo* info);
// Sends the recorded work; the command buffer is gone after the call.
// wait: returns once the GPU has finished it. False when the GPU refused it.
bool gpu_submit(GpuCommandBuffer* cmd, bool wait);
// Returns once all submitted work has finished; releases what waited on it.
void gpu_wait_idle(GpuDevice* dev);

// A shader stage from SPIR-V words (entry "main"); null on failure.
struct GpuShader;
enum GpuShaderStage : u32 { GPU_SHADERSTAGE_VERTEX = 0, GPU_SHADERSTAGE_FRAGMENT = 1 };
GpuShader* gpu_create_shader(GpuDevice* dev, GpuShaderStage stage, const u32* words, size_t count);
void gpu_release_shader(GpuDevice* dev, GpuShader* shader);

// ---- Drawing ----
struct GpuBuffer;
struct GpuSampler;
struct GpuPipeline;
struct GpuRenderPass;

// A vertex buffer in device memory, filled by gpu_upload_to_buffer.
GpuBuffer* gpu_create_buffer(GpuDevice* dev, u32 size);
void gpu_release_buffer(GpuDevice* dev, GpuBuffer* buf);
void gpu_upload_to_buffer(GpuCommandBuffer* cmd, GpuTransferBuffer* tb, u32 offset, GpuBuffer* buf,
                          u32 dst_offset, u32 size);

enum GpuAddressMode : u32 { GPU_ADDRESS_REPEAT = 0, GPU_ADDRESS_MIRRORED_REPEAT = 1, GPU_ADDRESS_CLAMP = 2 };
struct GpuSamplerDesc {
    bool linear, mipmaps;
    u32 anisotropy;  // 1 off; capped at gpu_max_anisotropy
    GpuAddressMode u, v;
};
GpuSampler* gpu_create_sampler(GpuDevice* dev, const GpuSamplerDesc* desc);
void gpu_release_sampler(GpuDevice* dev, GpuSampler* s);

enum { GPU_MAX_ATTRIBUTES = 11 };
// The pipeline layout is fixed: two sampled textures at set 2, bindings 0
// and 1 (pushed per draw), and one uniform block at set 3, binding 0.
struct GpuPipelineDesc {
    GpuShader* vs;
    GpuShader* fs;
    u32 stride;  // bytes per vertex
    u32 num_attributes;
    struct {
        u32 floats;  // 1 to 4
        u32 offset;  // bytes
    } attributes[GPU_MAX_ATTRIBUTES];  // at locations 0, 1, ...
    bool depth_test, depth_write;
    u32 depth_compare;  // 0 less-or-equal, 1 less, 2 always
    bool depth_bias;
    float bias_constant, bias_slope;
    u32 blend;  // 0 none, 1 source alpha over, 2 modulate (destination colour times source)
    u32 samples;
    bool has_depth;
    GpuTextureFormat depth_format;
};
// Triangle lists, no culling, depth clamped rather than clipped, one
// R8G8B8A8 colour target. Null on failure.
GpuPipeline* gpu_create_pipeline(GpuDevice* dev, const GpuPipelineDesc* desc);
void gpu_release_pipeline(GpuDevice* dev, GpuPipeline* p);

struct GpuRenderPassDesc {
    GpuTexture* color;
    GpuLoadOp color_load;
    float clear_color[4];
    GpuTexture* resolve;  // single-sampled; the colour target is resolved into it at the end
    GpuTexture* depth;    // may be null
    GpuLoadOp depth_load;
    float clear_depth;
};
// Draws are recorded into the pass and reach the command buffer at its end,
// after the layer has moved the textures they sample into place.
GpuRenderPass* gpu_begin_render_pass(GpuCommandBuffer* cmd, const GpuRenderPassDesc* desc);
void gpu_bind_pipeline(GpuRenderPass* pass, GpuPipeline* p);
void gpu_set_viewport(GpuRenderPass* pass, float x, float y, float w, float h, float min_depth, float max_depth);
void gpu_set_scissor(GpuRenderPass* pass, s32 x, s32 y, u32 w, u32 h);
// Copies the block (at most 256 bytes) into this frame's uniform ring.
void gpu_push_uniforms(GpuRenderPass* pass, const void* data, u32 size);
void gpu_bind_samplers(GpuRenderPass* pass, GpuTexture* const tex[2], GpuSampler* const samp[2]);
void gpu_bind_vertex_buffer(GpuRenderPass* pass, GpuBuffer* buf, u32 offset);
void gpu_draw(GpuRenderPass* pass, u32 vertices);
void gpu_end_render_pass(GpuRenderPass* pass);

// ---- The window ----
enum GpuPresentMode : u32 { GPU_PRESENTMODE_VSYNC = 0, GPU_PRESENTMODE_IMMEDIATE = 1, GPU_PRESENTMODE_MAILBOX = 2 };

// Makes the window's surface and a swapchain on it (vsync, 2 frames in
// flight): B8G8R8A8 or R8G8B8A8 UNORM in sRGB non-linear space, never an
// _SRGB format, since a blit into one would re-encode every pixel. One window
// per device; the window must have been made with SDL_WINDOW_VULKAN.
bool gpu_claim_window(GpuDevice* dev, SDL_Window* window);
void gpu_release_window(GpuDevice* dev);
bool gpu_window_supports_present_mode(GpuDevice* dev, GpuPresentMode mode);
// Present mode and the most frames recorded ahead of the GPU (1 to 3). False
// (nothing changed) for a mode the window lacks or a count out of range.
bool gpu_set_swapchain_parameters(GpuDevice* dev, GpuPresentMode mode, u32 frames_in_flight);
// Waits until fewer than frames_in_flight presented frames are pending, then
// the next swapchain image as a blit destination of width w and height h; the
// swapchain is remade first when the window's size changed or it is out of
// date. Null with gpu_error() empty: no image now (a minimised window); null
// otherwise: a failure. The image is presented when cmd is submitted.
GpuTexture* gpu_acquire_swapchain_texture(GpuCommandBuffer* cmd, u32* w, u32* h);
// The swapchain image format's name, for the log.
const char* gpu_swapchain_format_name(GpuDevice* dev);
