// The renderer's two outward tables: the rendering backend (every draw, state
// and framebuffer call) and the window (size, fullscreen, swap). The
// interpreter never reaches a graphics library or the window system except
// through these, and always through the installed pointers gfx_rapi and
// gfx_wapi, so a layer (the interpolation recorder) can stand in between.
#pragma once
#include <cstddef>

#include "types.h"

// A backend's program, opaque here: the interpreter stores the pointers and
// compares them for identity only. The type is never completed; a backend
// hands out pointers to its own record, so backends linked together do not clash.
struct ShaderProgram;

enum FilteringMode { FILTER_NONE = 0, FILTER_LINEAR = 1, FILTER_THREE_POINT = 2 };

// The value of one combiner slot as the backend sees it.
enum ShaderInput : u8 {
    SHADER_0 = 0,
    SHADER_INPUT_1 = 1,  // 1..7: per-vertex inputs carried in the vertex data
    SHADER_INPUT_7 = 7,
    SHADER_TEXEL0 = 8,
    SHADER_TEXEL0A = 9,  // alpha of texel 0 in every channel
    SHADER_TEXEL1 = 10,
    SHADER_TEXEL1A = 11,
    SHADER_1 = 12,
    SHADER_COMBINED = 13,  // the first cycle's result
    SHADER_NOISE = 14,
};

// shader_id0: sixteen 4-bit ShaderInput values; cycle cy, channel ch (0 colour,
// 1 alpha), slot i (A, B, C, D of (A - B) * C + D) at bit 32*cy + 16*ch + 4*i.
inline unsigned gfx_cc_slot_shift(int cy, int ch, int i) { return 32 * cy + 16 * ch + 4 * i; }

// shader_id1 option bits.
enum : u32 {
    SHADER_OPT_ALPHA = 1u << 0,          // alpha computed and written; inputs carry 4 values
    SHADER_OPT_FOG = 1u << 1,            // vertex carries fog colour and factor
    SHADER_OPT_TEXTURE_EDGE = 1u << 2,   // coverage-by-alpha: low alpha discarded
    SHADER_OPT_NOISE = 1u << 3,          // alpha compare against dither noise
    SHADER_OPT_2CYC = 1u << 4,           // cycle 1 evaluated after cycle 0
    SHADER_OPT_ALPHA_THRESHOLD = 1u << 5,
    SHADER_OPT_THREE_POINT = 1u << 6,    // not decoded into CCFeatures
};

// The key of the interpreter's combiner cache; options' low 32 bits are shader_id1.
struct ColorCombinerKey {
    u64 combine_mode;
    u64 options;
    bool operator<(const ColorCombinerKey& o) const {
        return combine_mode != o.combine_mode ? combine_mode < o.combine_mode : options < o.options;
    }
    bool operator==(const ColorCombinerKey& o) const = default;
};

struct CCFeatures {
    u8 c[2][2][4];  // [cycle][channel][slot]
    bool opt_alpha, opt_fog, opt_texture_edge, opt_noise, opt_2cyc, opt_alpha_threshold;
    bool used_textures[2];
    int num_inputs;
    bool do_single[2][2];
    bool do_multiply[2][2];
    bool do_mix[2][2];
    bool color_alpha_same[2];
};

// Decodes a program's ids; backends derive their vertex stride from it.
void gfx_cc_get_features(u64 shader_id0, u32 shader_id1, CCFeatures* cc_features);
// Floats per vertex of a program with these features: position, texture
// coordinates, fog, inputs (the layout of draw_triangles).
int gfx_cc_vertex_floats(const CCFeatures* f);

struct GfxWindowInitSettings {
    const char* title;
    u32 width;   // pixels; 0 means 640
    u32 height;  // 0 means 480
    bool fullscreen;
    bool fullscreen_is_exclusive;  // exclusive mode rather than a desktop-sized window
    bool allow_hidpi;
};

// The window. All slots are called on the host main thread.
struct GfxWindowManagerAPI {
    // Opens and shows the window; failure ends the program with a message.
    void (*init)(const GfxWindowInitSettings* set);
    // 1 fullscreen, 0 windowed.
    s32 (*get_fullscreen_state)(void);
    // No effect when already in that state.
    void (*set_fullscreen)(bool enable);
    // Drawable size in pixels; posX and posY may be null.
    void (*get_dimensions)(u32* width, u32* height, s32* posX, s32* posY);
    // Shows the finished window image.
    void (*swap_buffers_begin)(void);
    void (*swap_buffers_end)(void);
    // 0 off, 1 vertical sync, -1 adaptive, 2 as 1; true when applied.
    bool (*set_swap_interval)(int interval);
};

// The rendering backend. Called on the host main thread only, in the order:
// init; per task start_frame ... draws; per present the window target, one
// resolve, counter, screenshot, end_frame. Rectangles have y from the bottom.
struct GfxRenderingAPI {
    // 0: before another program becomes current; old_prg is null at the first draw of a frame.
    void (*unload_shader)(ShaderProgram* old_prg);
    // 1: new_prg becomes current for the following draws.
    void (*load_shader)(ShaderProgram* new_prg);
    // 2: builds the program for the ids and makes it current.
    ShaderProgram* (*create_and_load_new_shader)(u64 shader_id0, u32 shader_id1);
    // 3: the program already built for the ids, or null.
    ShaderProgram* (*lookup_shader)(u64 shader_id0, u32 shader_id1);
    // 4: a fresh texture id, never 0.
    u32 (*new_texture)(void);
    // 5: binds texture_id (0 none) to unit tile; target of the next upload.
    void (*select_texture)(int tile, u32 texture_id, bool linear_filter);
    // 6: RGBA8 texels, rows top first, no padding; the buffer is reused after the call.
    void (*upload_texture)(const u8* rgba32_buf, u32 width, u32 height);
    // 7: filtering and N64 wrap bits (bit 0 mirror, bit 1 clamp) of unit tile.
    void (*set_sampler_parameters)(int tile, bool linear_filter, u32 cms, u32 cmt);
    // 8: zmode is the N64 Z mode bits (0, 0x400, 0x800, 0xC00).
    void (*set_depth_mode)(bool depth_test, bool depth_update, bool depth_compare,
                           bool depth_source_prim, u16 zmode);
    // 9, 10: of the current target, framebuffer pixels.
    void (*set_viewport)(int x, int y, int width, int height);
    void (*set_scissor)(int x, int y, int width, int height);
    // 11: blending on or off; modulate is always false.
    void (*set_use_alpha)(bool use_alpha, bool modulate);
    // 12: triangles laid out for the current program; the buffer is reused after the call.
    void (*draw_triangles)(float* buf_vbo, size_t buf_vbo_len, size_t buf_vbo_num_tris);
    // 13: once, after the window's init.
    void (*init)(void);
    // 14: at the start of every interpreted task's frame.
    void (*start_frame)(void);
    // 15: once per present, after all drawing into the window, before the swap.
    void (*end_frame)(void);
    // 16: a new framebuffer id (0 is the window).
    int (*create_framebuffer)(void);
    // 17: called at every frame start, usually with unchanged values.
    void (*update_framebuffer_parameters)(int fb_id, u32 width, u32 height, u32 msaa_level,
                                          bool has_depth_buffer);
    // 18: following draws and clears go to fb_id; the result is ignored.
    bool (*start_draw_to_framebuffer)(int fb_id, float noise_scale);
    // 19: colour to opaque black and/or depth of the current target.
    void (*clear_framebuffer)(bool clear_color, bool clear_depth);
    // 20: source colour scaled into the target; for the window into the
    // rectangle g_GfxPresentX, g_GfxPresentW (0: whole window), full height.
    void (*resolve_msaa_color_buffer)(int fb_id_target, int fb_id_source);
    // 21
    void (*delete_texture)(u32 texID);
    // 22: the kind of filtering used where linear filtering is requested.
    void (*set_texture_filter)(FilteringMode mode);
    // 23: as 20 with N64-style anti-aliasing. May be null: slot 20 is used.
    void (*resolve_n64_aa)(int fb_dst, int fb_src);
    // 24, 25: a whole frame's vertices, then draws from them (interpolated presents).
    void (*upload_vertices)(const float* data, size_t num_floats);
    void (*draw_uploaded)(size_t first_vertex, size_t num_tris);
    // 26: the frames-per-second number onto the window framebuffer.
    void (*draw_counter)(int value);
    // 27: the window image as a BMP file.
    void (*screenshot)(const char* path);
};

struct GfxInitSettings {
    GfxWindowManagerAPI* wapi;
    GfxRenderingAPI* rapi;
    GfxWindowInitSettings window_settings;
};
